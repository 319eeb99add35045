/*
 * Runs one client connection on the event loop, from the first Hello to the close. Incoming bytes
 * become frames, then messages, and handle() checks them against the connection's state before a
 * handler answers. Replies and Data frames share one queue, written one entry at a time, so they
 * leave in the order they were made. A running acquisition feeds that queue: a timer drives it
 * when the clock is paced, finished writes when it is not. Pending handlers hold a shared_ptr to
 * the session, and a generation counter tells timer handlers that their acquisition has ended.
 */
#include "session.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "core.h"
#include "ltrapidefine.h"

namespace crateemu {
namespace {

// Sets how large the paced bursts are, not the data rate: a wake-up makes whatever the crate clock
// says is owed by then, so a late one is made good.
constexpr auto kWakeInterval = std::chrono::milliseconds(20);
// A client this far behind the module's clock has lost data, as the hardware would.
constexpr std::int64_t kOverflowTicks = 3 * kTicksPerSecond;
// Unpaced: keep this much in flight so the socket never waits for us.
constexpr std::size_t kUnpacedLowWater = 512 * 1024;
// Words asked for in one pass of produce_unpaced(). The low-water mark is tested between passes,
// so the queue may end up above it by up to one such chunk.
constexpr std::uint32_t kUnpacedChunkWords = 16384;
// Replies beyond the data a connection may have waiting: a client that sends requests and never
// reads the answers would otherwise grow the queue without end.
constexpr std::size_t kReplyQueueLimit = 4u << 20;

const char* kind_name(wire::ModuleKind k) {
    return k == wire::ModuleKind::Ltr11 ? "LTR11" : "LTR021";
}

} // namespace

Session::Session(Core& core, asio::ip::tcp::socket socket)
    : core_(core), socket_(std::move(socket)), timer_(core.io) {
    // The peer may be gone already, so errors land in ec instead of throwing. The name is taken
    // now because close() logs it after the socket is closed, when the endpoint can no longer be
    // asked for.
    asio::error_code ec;
    const auto ep = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("unknown peer")
               : ep.address().to_string() + ":" + std::to_string(ep.port());
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

Session::~Session() = default;

// Separate from the constructor because read() calls shared_from_this(), which needs a shared_ptr
// that already owns the session.
void Session::start() {
    log("connected");
    read();
}

void Session::log(const std::string& what) const {
    core_.log(peer_ + ": " + what);
}

std::string Session::where() const {
    if (crate_ == nullptr) {
        return "server";
    }
    // Slot 0 means the connection is to the crate itself; module slots count from 1.
    return slot_ == 0 ? crate_->spec().serial
                      : crate_->spec().serial + " slot " + std::to_string(slot_);
}

void Session::close(const std::string& why) {
    if (state_ == State::Closed) {
        return;
    }
    const auto self = shared_from_this(); // outlive the erase below
    // Set before anything is torn down, so a handler that runs later, or a nested close(), finds
    // the session closed and leaves it alone.
    state_ = State::Closed;
    acq_.reset();
    // Cancelling the timer cannot call back a handler that is already queued with success; the new
    // generation makes such a handler return.
    ++acq_generation_;
    asio::error_code ec;
    timer_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    if (crate_ != nullptr) {
        crate_->release(this);
    }
    // The queue stays until the session goes: a write in flight may still point into it.
    log("closed (" + why + ")");
    // Gives up the core's entry last. From here the object lives through self and whatever
    // handlers are still pending.
    core_.sessions.erase(self);
}

// Peeks at one byte without taking it, so the ordinary read still receives it. Unread bytes count
// as a peer that is present; a result of 0 is the end of the stream.
bool Session::peer_gone() {
    if (state_ == State::Closed || !socket_.is_open()) {
        return true;
    }
    char byte = 0;
    const auto n = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
        return true;
    }
    // EAGAIN and EWOULDBLOCK mean an open but idle connection, and EINTR says nothing about the
    // peer. Other errors mean the socket is broken.
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// One read is outstanding at a time: on_read() asks for the next after it has gone through the
// bytes of this one, so read_buffer_ is not overwritten while in use.
void Session::read() {
    socket_.async_read_some(asio::buffer(read_buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                self->on_read(ec, n);
                            });
}

void Session::on_read(const asio::error_code& ec, std::size_t n) {
    if (state_ == State::Closed) {
        return;
    }
    if (ec) {
        // Bytes left in the assembler mean the stream stopped partway through a frame, which is
        // logged apart from an end on a frame boundary.
        if (assembler_.buffered() > 0) {
            close("peer closed inside a frame, " + std::to_string(assembler_.buffered()) +
                  " bytes unfinished");
        } else {
            close(ec == asio::error::eof ? "peer closed" : "connection broke: " + ec.message());
        }
        return;
    }
    // One read may bring part of a frame or several frames. The loop takes whole ones until next()
    // yields an empty optional; the rest waits for more bytes.
    assembler_.feed(std::span<const std::byte>(read_buffer_.data(), n));
    // Both conditions are tested again for each frame because handle() may close the session or
    // refuse it. Frames that follow a refusal in the same read are dropped.
    while (state_ != State::Closed && !closing_after_flush_) {
        auto next = assembler_.next();
        if (!wire::ok(next)) {
            close(std::string("bad frame: ") + wire::error_name(std::get<wire::DecodeError>(next)));
            return;
        }
        const auto& frame = std::get<std::optional<wire::FrameAssembler::Frame>>(next);
        if (!frame) {
            break;
        }
        auto message = wire::decode_payload(frame->header, frame->payload);
        if (!wire::ok(message)) {
            close(std::string("bad frame: ") +
                  wire::error_name(std::get<wire::DecodeError>(message)));
            return;
        }
        handle(frame->header.request_id, std::get<wire::Message>(message));
    }
    // After a refusal nothing more is read; the session ends when write_next() finds the queue
    // empty.
    if (state_ != State::Closed && !closing_after_flush_) {
        read();
    }
}

// Checks in a fixed order: the message must be one a client may send, Hello must come first, and
// an open must come before other requests. Handlers then test whether the request fits the kind of
// connection.
void Session::handle(std::uint32_t id, wire::Message& message) {
    using wire::MessageType;
    const MessageType type = wire::type_of(message);
    switch (type) {
    case MessageType::HelloReply:
    case MessageType::StatusReply:
    case MessageType::CrateList:
    case MessageType::ModuleList:
    case MessageType::ModuleOpened:
    case MessageType::AdcReply:
    case MessageType::Data:
    case MessageType::Overflow:
        // A server-to-client message from a client: the peer is out of step.
        close(std::string("bad frame: unexpected ") + wire::type_name(type) + " from a client");
        return;
    default:
        break;
    }
    // Anything else before Hello ends the connection, but through close_after_flush(), so the
    // client still gets the status.
    if (state_ == State::Hello && type != MessageType::Hello) {
        log(std::string("refused: ") + wire::type_name(type) + " before Hello");
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        close_after_flush();
        return;
    }
    // True once an open has succeeded. Further opens are then refused, so crate_ and slot_ do not
    // change under a running acquisition. A failed open leaves the state at Address, and the
    // client may try again on the same connection.
    const bool addressed = state_ != State::Hello && state_ != State::Address;
    if (state_ == State::Address && type != MessageType::OpenCrate &&
        type != MessageType::OpenModule) {
        log(std::string("refused: ") + wire::type_name(type) + " before OpenCrate/OpenModule");
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        return;
    }
    switch (type) {
    // A repeated Hello is answered with a protocol error, but the connection and its state stay as
    // they are.
    case MessageType::Hello:
        if (state_ == State::Hello) {
            on_hello(id, std::get<wire::Hello>(message));
        } else {
            send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_ERROR_PROTOCOL});
        }
        return;
    case MessageType::OpenCrate:
        if (addressed) {
            send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        } else {
            on_open_crate(id, std::get<wire::OpenCrate>(message));
        }
        return;
    case MessageType::OpenModule:
        if (addressed) {
            wire::ModuleOpened r;
            r.status = LTR_ERROR_PROTOCOL;
            send(id, r);
        } else {
            on_open_module(id, std::get<wire::OpenModule>(message));
        }
        return;
    case MessageType::GetCrates:
        on_get_crates(id);
        return;
    case MessageType::GetModules:
        on_get_modules(id);
        return;
    case MessageType::SetAdc:
        on_set_adc(id, std::get<wire::SetAdc>(message));
        return;
    case MessageType::StartAcquisition:
        on_start(id);
        return;
    case MessageType::StopAcquisition:
        on_stop(id);
        return;
    case MessageType::SetSyncType:
        on_set_sync_type(id, std::get<wire::SetSyncType>(message));
        return;
    default:
        return; // answered above
    }
}

void Session::on_hello(std::uint32_t id, const wire::Hello& m) {
    // Tested before core_.refusing, so a client with the wrong version learns of that even while
    // the server is stopping. The reply carries the server's own version.
    if (m.magic != wire::kMagic || m.version != wire::kVersion) {
        log("refused: protocol version " + std::to_string(m.version));
        send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_ERROR_VERSION});
        close_after_flush();
        return;
    }
    if (core_.refusing) {
        log("refused: not accepting new connections");
        send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_ERROR_SERVER_STOPPING});
        close_after_flush();
        return;
    }
    send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_OK});
    state_ = State::Address;
}

void Session::on_open_crate(std::uint32_t id, const wire::OpenCrate& m) {
    // An empty serial opens the server rather than a crate. crate_ stays null, so such a
    // connection can list crates but gets LTR_ERROR_NO_CRATE_SELECTED for modules.
    if (m.serial[0] == '\0') {
        state_ = State::Server;
        log("opened the server");
        send(id, wire::StatusReply{LTR_OK});
        return;
    }
    CrateState* crate = core_.find_crate(m.serial);
    if (crate == nullptr) {
        log("open of crate \"" + serial_text(m.serial) + "\" refused: no such crate");
        send(id, wire::StatusReply{LTR_ERROR_NO_SUCH_CRATE});
        return;
    }
    if (crate->spec().faults.open_fails) {
        log("open of crate " + crate->spec().serial + " refused: open_fails");
        send(id, wire::StatusReply{LTR_ERROR_CRATE_OPEN_FAILED});
        return;
    }
    crate_ = crate;
    state_ = State::Crate;
    log("opened crate " + crate->spec().serial);
    send(id, wire::StatusReply{LTR_OK});
}

void Session::on_get_crates(std::uint32_t id) {
    wire::CrateList r;
    if (state_ != State::Server && state_ != State::Crate) {
        r.status = LTR_ERROR_PROTOCOL;
        send(id, r);
        return;
    }
    for (const auto& c : core_.crates) {
        // Zero-filled first, so a shorter serial is followed by zeros. The copy relies on the
        // configured serial fitting into wire::Serial.
        wire::Serial s{};
        std::copy(c->spec().serial.begin(), c->spec().serial.end(), s.begin());
        r.serials.push_back(s);
    }
    log("crate list: " + std::to_string(r.serials.size()) + " crate(s)");
    send(id, r);
}

void Session::on_get_modules(std::uint32_t id) {
    wire::ModuleList r;
    if (state_ == State::Server) {
        r.status = LTR_ERROR_NO_CRATE_SELECTED;
    } else if (state_ != State::Crate) {
        r.status = LTR_ERROR_PROTOCOL;
    } else if (crate_->spec().faults.module_list_fails) {
        log("module list of " + crate_->spec().serial + " refused: module_list_fails");
        r.status = LTR_ERROR_MODULE_LIST_FAILED;
    } else {
        // Slots count from 1 and ids from 0: slot 1 goes to ids[0], slot 16 to ids[15].
        for (unsigned s = 1; s <= kSlots; ++s) {
            r.ids[s - 1] = crate_->module(s);
        }
        log("module list of " + crate_->spec().serial);
    }
    send(id, r);
}

// Takes a module slot for this connection. State, crate_ and slot_ are set only after every check
// has passed, so a refusal leaves the session at Address.
void Session::on_open_module(std::uint32_t id, const wire::OpenModule& m) {
    wire::ModuleOpened r;
    const std::string what = std::string("open of ") + kind_name(m.kind) + " \"" +
                             serial_text(m.serial) + "\" slot " + std::to_string(m.slot);
    auto refuse = [&](std::int32_t status, const std::string& why) {
        log(what + " refused: " + why);
        r.status = status;
        send(id, r);
    };
    CrateState* crate = core_.find_crate(m.serial);
    if (crate == nullptr) {
        return refuse(LTR_ERROR_NO_SUCH_CRATE, "no such crate");
    }
    if (crate->spec().faults.open_fails) {
        return refuse(LTR_ERROR_CRATE_OPEN_FAILED, "open_fails");
    }
    unsigned slot = m.slot;
    if (m.kind == wire::ModuleKind::Ltr021) {
        if (crate->sync_slot() == 0) {
            return refuse(LTR_ERROR_NO_SYNC_UNIT, "no sync unit in the crate");
        }
        // For an LTR021, slot 0 asks for wherever the sync unit sits, and the reply reports the
        // slot found. For an LTR11, slot 0 falls through to the range check and is refused.
        if (slot == 0) {
            slot = crate->sync_slot();
        }
    }
    if (slot < 1 || slot > kSlots) {
        return refuse(LTR_ERROR_INVALID_SLOT, "slot outside 1..16");
    }
    // The numeric value of the kind is also the module id that the crate reports for a slot, so
    // the two compare directly.
    if (crate->module(slot) != static_cast<std::uint16_t>(m.kind)) {
        return refuse(LTR_ERROR_NO_MODULE, std::string("no ") + kind_name(m.kind) + " there");
    }
    if (Session* holder = crate->holder(slot); holder != nullptr) {
        // A client that closed and reopened at once may be faster than our read of its end of
        // stream; only a holder that is still there keeps the slot.
        if (!holder->peer_gone()) {
            return refuse(LTR_ERROR_SLOT_BUSY, "held by " + holder->peer());
        }
        // The old holder's close() releases its hold on the crate, so this has to come before
        // claim().
        holder->close("peer closed");
    }
    crate->claim(slot, this);
    crate_ = crate;
    slot_ = slot;
    state_ = m.kind == wire::ModuleKind::Ltr11 ? State::Ltr11 : State::Ltr021;
    r.status = LTR_OK;
    r.slot = static_cast<std::uint16_t>(slot);
    if (m.kind == wire::ModuleKind::Ltr11) {
        r.calibration = crate->spec().calibration;
    }
    log(std::string("opened ") + kind_name(m.kind) + " " + where());
    send(id, r);
}

void Session::on_set_adc(std::uint32_t id, const wire::SetAdc& m) {
    wire::AdcReply r;
    if (state_ != State::Ltr11) {
        r.status = LTR_ERROR_PROTOCOL;
        send(id, r);
        return;
    }
    const std::string what = "SetAdc on " + where() + ": prescaler " + std::to_string(m.prescaler) +
                             ", divider " + std::to_string(m.divider) + ", " +
                             std::to_string(m.channel_count) + " channel(s)";
    // The word source was built from the settings in force at the start, so they cannot change
    // until the acquisition stops.
    if (acq_) {
        r.status = LTR_ERROR_ALREADY_RUNNING;
        log(what + " refused: running");
        send(id, r);
        return;
    }
    // Checked into a local, so a refused request leaves the last accepted settings in adc_ and a
    // start can still use them.
    AdcSettings settings;
    r.status = check_adc(m, settings);
    if (r.status == LTR_OK) {
        adc_ = settings;
        r.channel_rate_khz = settings.channel_rate_khz();
        log(what + ": " + std::to_string(r.channel_rate_khz) + " kHz per channel");
    } else {
        log(what + " refused: status " + std::to_string(r.status));
    }
    send(id, r);
}

void Session::on_start(std::uint32_t id) {
    if (state_ != State::Ltr11) {
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        return;
    }
    if (!adc_) {
        log("start on " + where() + " refused: not configured");
        send(id, wire::StatusReply{LTR_ERROR_NOT_CONFIGURED});
        return;
    }
    if (acq_) {
        log("start on " + where() + " refused: running");
        send(id, wire::StatusReply{LTR_ERROR_ALREADY_RUNNING});
        return;
    }
    const std::int64_t now = core_.crate_now(*crate_);
    const std::int64_t period = adc_->period_ticks();
    // The overflow limit is three seconds of words. With a period of a thousandth of a second,
    // that is 3000 words. The source starts at the crate's present tick.
    acq_.emplace(Acquisition{WordSource(*adc_, crate_->spec(), crate_->cursor_at(now), now), 0,
                             static_cast<std::uint64_t>(kOverflowTicks / period)});
    ++acq_generation_;
    // A second of data may wait in the queue; beyond that the client is falling behind.
    const std::size_t per_second =
        static_cast<std::size_t>(kTicksPerSecond / period) * wire::kDataWordSize;
    // Slow rates still get 1 MiB and fast ones stop at 32 MiB. The lower bound must stay above
    // kUnpacedLowWater, or produce() could run out of room while produce_unpaced() keeps asking
    // for more.
    data_queue_limit_ = std::clamp<std::size_t>(per_second, 1u << 20, 32u << 20);
    log("start on " + where() + " at crate tick " + std::to_string(now));
    // Queued before any words are made, so the client sees the status ahead of the first Data
    // frame.
    send(id, wire::StatusReply{LTR_OK});
    if (core_.clock.paced()) {
        arm_timer();
    } else {
        produce_unpaced();
    }
}

void Session::on_stop(std::uint32_t id) {
    if (state_ != State::Ltr11) {
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        return;
    }
    // Stopping when nothing runs is also answered with LTR_OK. Data frames already queued still go
    // out, ahead of this reply.
    if (acq_) {
        log("stop on " + where() + " after " + std::to_string(acq_->source.produced()) + " words");
        end_acquisition();
    }
    send(id, wire::StatusReply{LTR_OK});
}

void Session::on_set_sync_type(std::uint32_t id, const wire::SetSyncType& m) {
    if (state_ != State::Ltr021) {
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        return;
    }
    if (m.type < 0 || m.type >= kSyncTypeCount) {
        log("sync type " + std::to_string(m.type) + " on " + crate_->spec().serial + " refused");
        send(id, wire::StatusReply{LTR_ERROR_INVALID_SYNC_TYPE});
        return;
    }
    crate_->set_sync_type(core_.crate_now(*crate_), m.type);
    log("sync type of " + crate_->spec().serial + " set to " + std::to_string(m.type));
    send(id, wire::StatusReply{LTR_OK});
}

// Leaves adc_ and the write queue alone: the client can start again without a new SetAdc, and
// words already made are still delivered.
void Session::end_acquisition() {
    acq_.reset();
    ++acq_generation_;
    timer_.cancel();
}

void Session::arm_timer() {
    timer_.expires_after(kWakeInterval);
    timer_.async_wait([self = shared_from_this(),
                       gen = acq_generation_](const asio::error_code& ec) {
        // The generation test catches a stop followed by a new start: acq_ is set again, but this
        // wait belonged to the earlier run.
        if (ec || self->state_ == State::Closed || gen != self->acq_generation_ || !self->acq_) {
            return;
        }
        self->produce(self->acq_->source.owed_at(self->core_.crate_now(*self->crate_)));
        // produce() may have ended the acquisition by overflow or closed the session, so the timer
        // is armed again only if the same run is still going.
        if (self->acq_ && gen == self->acq_generation_) {
            self->arm_timer();
        }
    });
}

// Here owed is the total since the start, not an increment. Words from produced() up to owed are
// made as far as the queue has room; the others stay owed for a later call.
void Session::produce(std::uint64_t owed) {
    if (core_.stalled()) {
        return;
    }
    Acquisition& a = *acq_;
    WordSource& src = a.source;
    a.source.refresh_marks();
    // Guards the unsigned subtraction, which would wrap if more had been made than is owed.
    const std::uint64_t backlog = owed > src.produced() ? owed - src.produced() : 0;
    const std::uint64_t room = queued_bytes_ < data_queue_limit_
                                   ? (data_queue_limit_ - queued_bytes_) / wire::kDataWordSize
                                   : 0;
    // Owed but not handed to the socket: the words not made yet and those waiting in the queue.
    const std::uint64_t behind = backlog + queued_words_;
    // Making a word moves it from backlog to queue and leaves the sum unchanged. With a limit of
    // 3000, 2000 words unmade and 1500 queued give 3500, an overflow. Unpaced, owed is derived
    // from what was produced, so it says nothing about the client.
    if (core_.clock.paced() && behind > a.overflow_words) {
        log("overflow on " + where() + ": client " + std::to_string(behind) +
            " words behind, data lost from word " + std::to_string(src.produced()));
        // Sent with id 0, since it answers no request. It must precede end_acquisition(), which
        // destroys the source that src refers to.
        send(0, wire::Overflow{LTR_ERROR_OVERFLOW, src.produced()});
        end_acquisition();
        return;
    }
    std::uint64_t n = std::min(backlog, room);
    while (n > 0) {
        const auto chunk =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(n, wire::kMaxDataWordsPerFrame));
        if (words_.size() < chunk) {
            words_.resize(chunk);
            marks_.resize(chunk);
        }
        // Read before generate() moves the count on: the frame carries the index of its first
        // word.
        const std::uint64_t first = src.produced();
        src.generate(chunk, words_.data(), marks_.data());
        if (core_.take_corruption()) {
            words_[0] &= 0x1FFFFFFFu; // no tag: not an LTR11 data word
            log("fault: corrupted word " + std::to_string(first) + " on " + where());
        }
        std::vector<std::byte> frame;
        wire::encode_data(a.sequence++, first, words_.data(), marks_.data(), chunk, frame);
        queue(std::move(frame), chunk);
        if (state_ == State::Closed) {
            return; // the queue bound closed the connection; the acquisition is gone
        }
        n -= chunk;
    }
    if (!core_.clock.paced() && src.produced() > 0) {
        // Unpaced, crate time follows the data: it moves to the end of the last word made. A last
        // word at tick 900 with a period of 100 gives 1000. The maximum keeps a session that is
        // further back from turning the clock back.
        crate_->unpaced_now =
            std::max(crate_->unpaced_now, src.tick_of(src.produced() - 1) + src.period_ticks());
    }
}

void Session::produce_unpaced() {
    if (!acq_ || state_ == State::Closed) {
        return;
    }
    if (core_.stalled()) {
        // A finished write may lead here again during the same stall. Setting the expiry cancels
        // the earlier wait, whose handler then sees an error, so one wait remains.
        timer_.expires_at(core_.stall_until);
        timer_.async_wait(
            [self = shared_from_this(), gen = acq_generation_](const asio::error_code& ec) {
                if (!ec && gen == self->acq_generation_) {
                    self->produce_unpaced();
                }
            });
        return;
    }
    // acq_ is tested on each pass because produce() can close the session through the queue bound.
    while (acq_ && queued_bytes_ < kUnpacedLowWater) {
        produce(acq_->source.produced() + kUnpacedChunkWords);
    }
}

void Session::send(std::uint32_t id, wire::Message message) {
    std::vector<std::byte> bytes;
    wire::encode(wire::Envelope{id, std::move(message)}, bytes);
    queue(std::move(bytes));
}

void Session::queue(std::vector<std::byte> bytes, std::uint32_t data_words) {
    if (state_ == State::Closed) {
        return;
    }
    // produce() holds data to about data_queue_limit_, so the extra allowance is for replies.
    // Callers must expect the session to be closed on return.
    if (queued_bytes_ + bytes.size() > data_queue_limit_ + kReplyQueueLimit) {
        close("client does not read: " + std::to_string(queued_bytes_) + " bytes waiting");
        return;
    }
    queued_bytes_ += bytes.size();
    queued_words_ += data_words;
    write_queue_.push_back(Outgoing{std::move(bytes), data_words});
    // Two async_write calls at once could mix their bytes on the socket. While one is running, its
    // completion handler picks up the new entry.
    if (!writing_) {
        write_next();
    }
}

void Session::write_next() {
    if (write_queue_.empty() || state_ == State::Closed) {
        writing_ = false;
        // Reached with an empty queue, so the refusal has been handed to the socket before it is
        // closed.
        if (closing_after_flush_) {
            close("refused");
        }
        return;
    }
    writing_ = true;
    // The buffer points into the front entry. Appending to a deque does not move its elements, so
    // replies can be queued during the write, but the entry must stay until the handler pops it.
    asio::async_write(socket_, asio::buffer(write_queue_.front().bytes),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          if (self->state_ == State::Closed) {
                              return;
                          }
                          if (ec) {
                              self->close("write failed: " + ec.message());
                              return;
                          }
                          // Both counters must drop by what queue() added, and before the pop,
                          // while the entry still exists. They drive the room and overflow sums in
                          // produce().
                          self->queued_bytes_ -= self->write_queue_.front().bytes.size();
                          self->queued_words_ -= self->write_queue_.front().data_words;
                          self->write_queue_.pop_front();
                          self->write_next();
                          // Unpaced, the finished write is what asks for more data, so the
                          // client's reading sets the speed.
                          if (!self->core_.clock.paced() && self->acq_ &&
                              self->queued_bytes_ < kUnpacedLowWater) {
                              self->produce_unpaced();
                          }
                      });
}

void Session::close_after_flush() {
    closing_after_flush_ = true;
    // If a write is running, its handler reaches write_next() and closes there once the queue is
    // empty. If not, this call does it at once.
    if (!writing_) {
        write_next();
    }
}

} // namespace crateemu

/*
 * Runs one client connection: bytes from the socket become frames, frames become messages, and
 * each message is checked against the connection's state before a handler answers it. Reading is a
 * chain from on_readable() through take_frames() to handle(), and the next wait is armed only
 * after the bytes at hand are dealt with. A connection starts in Hello, moves to Address, and a
 * successful open then ties it to the server, a crate or one module slot. Any step of the chain
 * may close the session, so callers look at state_ and closing_after_flush_ again afterwards. One
 * timer serves both the Hello and the unfinished-frame deadline.
 */
#include "server/session.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "ltrapidefine.h"
#include "platform/platform.h"
#include "server/core.h"

namespace crateemu {
namespace {

// Far more than the largest request a client sends; a longer frame from a client is refused.
constexpr std::uint32_t kMaxRequestPayload = 4096;

const char* kind_name(wire::ModuleKind k) {
    return k == wire::ModuleKind::Ltr11 ? "LTR11" : "LTR021";
}

} // namespace

// Only prepares the socket. Reading and the deadline begin in start(), because they call
// shared_from_this(), which needs a shared_ptr that already owns the session.
Session::Session(Core& core, asio::ip::tcp::socket socket, bool turned_away)
    : core_(core), socket_(std::move(socket)), turned_away_(turned_away), timer_(core.io),
      deadline_(core.io) {
    asio::error_code ec;
    // The peer may have disconnected before this runs; the error_code form then gives a fallback
    // name instead of throwing.
    const auto ep = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("unknown peer")
               : ep.address().to_string() + ":" + std::to_string(ep.port());
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    // on_readable() calls read_some() directly, so a wake-up without data must return would_block
    // rather than hold up the thread.
    socket_.non_blocking(true, ec);
}

Session::~Session() = default;

void Session::start() {
    log("connected");
    // Set before update_deadline(), which arms the timer for it because state_ is still Hello.
    hello_due_ = std::chrono::steady_clock::now() + core_.options.hello_timeout;
    update_deadline();
    read();
}

void Session::log(const std::string& what) const {
    core_.log(peer_ + ": " + what);
}

std::string Session::where() const {
    if (crate_ == nullptr) {
        return "server";
    }
    // Slot 0 means no module is held: on_open_module() stores only slots from 1 up.
    return slot_ == 0 ? crate_->definition().serial
                      : crate_->definition().serial + " slot " + std::to_string(slot_);
}

void Session::close(const std::string& why) {
    if (state_ == State::Closed) {
        return;
    }
    const auto self = shared_from_this(); // outlive the erase below
    // Set before the teardown, so a nested close() returns at once and read or deadline callbacks
    // that still arrive do nothing.
    state_ = State::Closed;
    acq_.reset();
    // A stall timer callback already queued as successful is not stopped by cancel(); the changed
    // generation keeps it from pumping.
    ++acq_generation_;
    asio::error_code ec;
    timer_.cancel();
    deadline_.cancel();
    partial_ = {};
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    if (crate_ != nullptr) {
        crate_->release(this);
    }
    log("closed (" + why + ")");
    // The constructor's flag tells which of the two containers owns this session. Erasing from it
    // may drop the last reference but self.
    if (turned_away_) {
        core_.turned_away.erase(self);
    } else {
        core_.sessions.erase(self);
    }
    core_.session_gone();
}

bool Session::peer_gone() {
    // A session closed on this side counts as gone too, and its socket handle must not be passed
    // on.
    if (state_ == State::Closed || !socket_.is_open()) {
        return true;
    }
    return platform::peer_gone(static_cast<std::intptr_t>(socket_.native_handle()));
}

void Session::read() {
    // Wait for bytes, then read them into a buffer of the thread's: an idle connection holds
    // no read buffer at all, only the unfinished part of a frame is kept per connection.
    socket_.async_wait(
        asio::socket_base::wait_read,
        [self = shared_from_this()](const asio::error_code& ec) { self->on_readable(ec); });
}

void Session::on_readable(const asio::error_code& ec) {
    if (state_ == State::Closed) {
        return;
    }
    // Shared by the sessions of this thread, so no span into it may outlive this call;
    // keep_partial() copies what has to stay.
    thread_local std::array<std::byte, 64 * 1024> scratch;
    asio::error_code rec = ec;
    std::size_t n = 0;
    if (!rec) {
        n = socket_.read_some(asio::buffer(scratch), rec);
        // Readiness without data is no error: wait again and leave partial_ and its deadline as
        // they are.
        if (rec == asio::error::would_block || rec == asio::error::try_again) {
            read();
            return;
        }
    }
    // End of stream and real errors both end the session; bytes left in partial_ are reported
    // first, since they show the peer stopped in the middle of a frame.
    if (rec) {
        if (!partial_.empty()) {
            close("peer closed inside a frame, " + std::to_string(partial_.size()) +
                  " bytes unfinished");
        } else {
            close(rec == asio::error::eof ? "peer closed" : "connection broke: " + rec.message());
        }
        return;
    }
    const std::span<const std::byte> fresh(scratch.data(), n);
    if (partial_.empty()) {
        const std::size_t used = take_frames(fresh);
        // Leftover bytes are dropped and no new wait is armed: once a final reply is on its way,
        // nothing more is read from this client.
        if (state_ == State::Closed || closing_after_flush_) {
            return;
        }
        // Nothing was pending, so whatever is left over begins a new frame and gets a new
        // deadline.
        keep_partial(fresh.subspan(used), true);
    } else {
        // Only what completes the frame and what follows it; the rest of a burst of frames is
        // handled straight from the scratch buffer.
        partial_.insert(partial_.end(), fresh.begin(), fresh.end());
        // Moved to a local because take_frames() may reach close(), which empties partial_ while
        // the span is still in use, and because keep_partial() refills partial_ from these same
        // bytes.
        std::vector<std::byte> bytes = std::move(partial_);
        partial_ = {};
        const std::size_t used = take_frames(bytes);
        if (state_ == State::Closed || closing_after_flush_) {
            return;
        }
        // If no whole frame came out, this is still the frame begun earlier and its deadline
        // stands; otherwise the remainder is a new one.
        keep_partial(std::span<const std::byte>(bytes).subspan(used), used > 0);
    }
    if (state_ != State::Closed && !closing_after_flush_) {
        read();
    }
}

std::size_t Session::take_frames(std::span<const std::byte> bytes) {
    std::size_t used = 0;
    // Tested for every frame, because the handler of the previous one may have closed the session
    // or begun its final flush; later frames of the burst are then left unhandled.
    while (state_ != State::Closed && !closing_after_flush_) {
        const auto rest = bytes.subspan(used);
        if (rest.size() < wire::kHeaderSize) {
            break;
        }
        const auto header = wire::decode_header(rest);
        if (!wire::ok(header)) {
            close(std::string("bad frame: ") +
                  wire::error_name(std::get<wire::DecodeError>(header)));
            break;
        }
        const auto& h = std::get<wire::FrameHeader>(header);
        // Judged from the header alone, before waiting for the payload: 4096 bytes pass, 4097
        // close the connection.
        if (h.payload_size > kMaxRequestPayload) {
            // No request comes near this; a client announcing more is not speaking the
            // protocol, and holding its bytes would only cost memory.
            close(std::string("bad frame: ") + wire::error_name(wire::DecodeError::Oversized) +
                  " (" + std::to_string(h.payload_size) + "-byte payload from a client)");
            break;
        }
        // The payload is not all here yet; used still points at the header, so the caller keeps
        // the frame from its first byte. The subtraction cannot wrap, as the header's size was
        // checked above.
        if (rest.size() - wire::kHeaderSize < h.payload_size) {
            break;
        }
        auto message = wire::decode_payload(h, rest.subspan(wire::kHeaderSize, h.payload_size));
        used += wire::kHeaderSize + h.payload_size;
        if (!wire::ok(message)) {
            close(std::string("bad frame: ") +
                  wire::error_name(std::get<wire::DecodeError>(message)));
            break;
        }
        handle(h.request_id, std::get<wire::Message>(message));
    }
    return used;
}

// Stores the unfinished tail and sets its deadline, counted from the frame's first bytes and not
// from the latest ones. With a 5 s timeout, a frame begun at 0 s is due at 5 s even if more of it
// arrives at 4 s.
void Session::keep_partial(std::span<const std::byte> rest, bool started_now) {
    if (rest.empty()) {
        partial_ = {};
        frame_due_ = TimePoint::max();
    } else {
        partial_.assign(rest.begin(), rest.end());
        if (started_now || frame_due_ == TimePoint::max()) {
            frame_due_ = std::chrono::steady_clock::now() + core_.options.frame_timeout;
        }
    }
    update_deadline();
}

void Session::update_deadline() {
    // The earlier deadline wins, and max() stands for none. With Hello due at 10 s and a frame due
    // at 5 s, the timer is armed for 5 s.
    const TimePoint due =
        std::min(state_ == State::Hello ? hello_due_ : TimePoint::max(), frame_due_);
    // Most reads change neither deadline, so the pending wait is left alone instead of being
    // cancelled and made anew.
    if (due == armed_for_) {
        return;
    }
    armed_for_ = due;
    if (due == TimePoint::max()) {
        deadline_.cancel();
        return;
    }
    // Setting a new expiry cancels the earlier wait, whose callback then gets an error and
    // returns.
    deadline_.expires_at(due);
    deadline_.async_wait([self = shared_from_this(), due](const asio::error_code& ec) {
        // A callback already queued when the timer was moved carries no error; comparing its own
        // due time with armed_for_ shows it is stale.
        if (ec || self->state_ == State::Closed || self->armed_for_ != due) {
            return;
        }
        self->armed_for_ = TimePoint::max();
        const auto seconds = [](std::chrono::milliseconds d) {
            // The %g format drops needless zeros: 2500 ms reads "2.5 s" and 10000 ms reads "10 s".
            char text[32];
            std::snprintf(text, sizeof text, "%g s", static_cast<double>(d.count()) / 1000.0);
            return std::string(text);
        };
        // Both deadlines share this timer, so the reason is worked out here; if they fall
        // together, the unfinished frame is named.
        if (!self->partial_.empty() && self->frame_due_ <= due) {
            self->close("frame unfinished after " + seconds(self->core_.options.frame_timeout) +
                        ", " + std::to_string(self->partial_.size()) + " bytes");
        } else {
            self->close("no Hello within " + seconds(self->core_.options.hello_timeout));
        }
    });
}

// Filters in order: server-only messages close the connection in any state, then Hello must come
// first, then an open request. What passes is dispatched, and handlers that need a particular
// state check it themselves.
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
    if (state_ == State::Hello && type != MessageType::Hello) {
        log(std::string("refused: ") + wire::type_name(type) + " before Hello");
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        // The connection ends only after the reply has gone out, so the client can read why it was
        // refused.
        close_after_flush();
        return;
    }
    // True once an open has succeeded. A connection is bound once, so a second open is refused
    // below and the first binding stays.
    const bool addressed = state_ != State::Hello && state_ != State::Address;
    if (state_ == State::Address && type != MessageType::OpenCrate &&
        type != MessageType::OpenModule) {
        log(std::string("refused: ") + wire::type_name(type) + " before OpenCrate/OpenModule");
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        // Unlike a missing Hello, this leaves the connection open, and the client may still send
        // its open request.
        return;
    }
    switch (type) {
    case MessageType::Hello:
        if (state_ == State::Hello) {
            on_hello(id, std::get<wire::Hello>(message));
        } else {
            // A repeated Hello is answered with an error but changes neither the state nor the
            // connection.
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
    // Checked before the other refusals; the reply carries the server's own magic and version, so
    // a client can see what is spoken here.
    if (m.magic != wire::kMagic || m.version != wire::kVersion) {
        log("refused: protocol version " + std::to_string(m.version));
        send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_ERROR_VERSION});
        close_after_flush();
        return;
    }
    // Comes before the turned-away check, so a client without a place hears that the server is
    // stopping rather than that it is full.
    if (core_.refusing) {
        log("refused: not accepting new connections");
        send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_ERROR_SERVER_STOPPING});
        close_after_flush();
        return;
    }
    if (turned_away_) {
        log("refused: " + std::to_string(core_.options.max_connections) +
            " connections open already");
        send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_ERROR_SERVER_FULL});
        close_after_flush();
        return;
    }
    send(id, wire::HelloReply{wire::kMagic, wire::kVersion, LTR_OK});
    state_ = State::Address;
    // The armed timer is not touched here; keep_partial(), at the end of the same read, calls
    // update_deadline(), which drops the Hello deadline.
    hello_due_ = TimePoint::max();
}

void Session::on_open_crate(std::uint32_t id, const wire::OpenCrate& m) {
    // An empty serial selects the server itself. crate_ stays null, which is how where() tells the
    // two apart.
    if (m.serial[0] == '\0') {
        state_ = State::Server;
        log("opened the server");
        send(id, wire::StatusReply{LTR_OK});
        return;
    }
    // The refusals below leave state_ at Address, so the client may try another serial on the same
    // connection.
    CrateState* crate = core_.find_crate(m.serial);
    if (crate == nullptr) {
        log("open of crate \"" + serial_text(m.serial) + "\" refused: no such crate");
        send(id, wire::StatusReply{LTR_ERROR_NO_SUCH_CRATE});
        return;
    }
    if (crate->definition().faults.open_fails) {
        log("open of crate " + crate->definition().serial + " refused: open_fails");
        send(id, wire::StatusReply{LTR_ERROR_CRATE_OPEN_FAILED});
        return;
    }
    // No slot is claimed and slot_ stays 0, so this open does not compete with module connections
    // for the crate.
    crate_ = crate;
    state_ = State::Crate;
    log("opened crate " + crate->definition().serial);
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
        // Starts zero-filled, so a shorter serial is padded with zeros; the copy relies on serials
        // that fit the field.
        wire::Serial s{};
        std::copy(c->definition().serial.begin(), c->definition().serial.end(), s.begin());
        r.serials.push_back(s);
    }
    log("crate list: " + std::to_string(r.serials.size()) + " crate(s)");
    send(id, r);
}

void Session::on_get_modules(std::uint32_t id) {
    wire::ModuleList r;
    // A server connection has no crate to list, which gets its own status; module connections get
    // the general protocol error.
    if (state_ == State::Server) {
        r.status = LTR_ERROR_NO_CRATE_SELECTED;
    } else if (state_ != State::Crate) {
        r.status = LTR_ERROR_PROTOCOL;
    } else if (crate_->definition().faults.module_list_fails) {
        log("module list of " + crate_->definition().serial + " refused: module_list_fails");
        r.status = LTR_ERROR_MODULE_LIST_FAILED;
    } else {
        for (unsigned s = 1; s <= kSlots; ++s) {
            // Slots count from 1 and the list from 0: slot 1 goes to ids[0], slot 16 to ids[15].
            r.ids[s - 1] = crate_->module(s);
        }
        log("module list of " + crate_->definition().serial);
    }
    send(id, r);
}

// Every check comes before the claim, so a refused open leaves the session in Address without a
// crate or slot, free to try again.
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
    if (crate->definition().faults.open_fails) {
        return refuse(LTR_ERROR_CRATE_OPEN_FAILED, "open_fails");
    }
    unsigned slot = m.slot;
    if (m.kind == wire::ModuleKind::Ltr021) {
        if (crate->sync_slot() == 0) {
            return refuse(LTR_ERROR_NO_SYNC_UNIT, "no sync unit in the crate");
        }
        // For an LTR021, slot 0 means wherever the crate has its sync unit: with sync_slot() at 3,
        // 0 becomes 3. An LTR11 request with slot 0 fails the range check below.
        if (slot == 0) {
            slot = crate->sync_slot();
        }
    }
    if (slot < 1 || slot > kSlots) {
        return refuse(LTR_ERROR_INVALID_SLOT, "slot outside 1..16");
    }
    // The values of ModuleKind double as the module ids in the crate's slots, so one comparison
    // covers both an empty slot and a different module.
    if (crate->module(slot) != static_cast<std::uint16_t>(m.kind)) {
        return refuse(LTR_ERROR_NO_MODULE, std::string("no ") + kind_name(m.kind) + " there");
    }
    if (Session* holder = crate->holder(slot); holder != nullptr) {
        // A client that closed and reopened at once may be faster than our read of its end of
        // stream; only a holder that is still there keeps the slot.
        if (!holder->peer_gone()) {
            return refuse(LTR_ERROR_SLOT_BUSY, "held by " + holder->peer());
        }
        // close() has the crate release the old session before it returns, so the claim below
        // finds the slot given up.
        holder->close("peer closed");
    }
    crate->claim(slot, this);
    crate_ = crate;
    slot_ = slot;
    state_ = m.kind == wire::ModuleKind::Ltr11 ? State::Ltr11 : State::Ltr021;
    r.status = LTR_OK;
    // The slot actually opened, which differs from the request when 0 was sent for an LTR021.
    r.slot = static_cast<std::uint16_t>(slot);
    if (m.kind == wire::ModuleKind::Ltr11) {
        r.calibration = crate->definition().calibration;
    }
    // where() reads crate_ and slot_, so this line has to follow their assignment.
    log(std::string("opened ") + kind_name(m.kind) + " " + where());
    send(id, r);
}

void Session::on_set_sync_type(std::uint32_t id, const wire::SetSyncType& m) {
    if (state_ != State::Ltr021) {
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        return;
    }
    // Valid types run from 0 to kSyncTypeCount - 1; a refused one leaves the crate's setting as it
    // was.
    if (m.type < 0 || m.type >= kSyncTypeCount) {
        log("sync type " + std::to_string(m.type) + " on " + crate_->definition().serial +
            " refused");
        send(id, wire::StatusReply{LTR_ERROR_INVALID_SYNC_TYPE});
        return;
    }
    // The type is kept by the crate, not by this session, and is passed with the current crate
    // tick so the change has a place in crate time.
    crate_->set_sync_type(core_.crate_now(*crate_), m.type);
    log("sync type of " + crate_->definition().serial + " set to " + std::to_string(m.type));
    send(id, wire::StatusReply{LTR_OK});
}

} // namespace crateemu

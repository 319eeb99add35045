/*
 * Runs one client connection: requests and their replies share a single byte stream with the data
 * and overflow frames the server sends unasked. open connects, shakes hands and sends the
 * addressing request; after that set_adc, start, receive and stop work under mutex_, so one of
 * them at a time reads the transport. Frames other than the awaited reply go through handle_other,
 * which turns them into flags or pinned words that receive later hands out or reports. Protocol
 * and connection errors stick in broken_, and abort can cut in from another thread without the
 * lock.
 */
#include "session.h"

#include <algorithm>
#include <cmath>

#include "log.h"
#include "ltrapidefine.h"
#include "pairs.h"
#include "settings.h"
#include "wire/ltr11_words.h"

namespace ltr {
namespace {

// Bounds the magnitude, ends included: -1e6 passes, while 1000001, infinity and NaN fail.
bool sane(double v) {
    return std::isfinite(v) && std::fabs(v) <= 1e6;
}

// The clock limit in Hz divided by 1000; set_adc takes a reported channel rate above this as a
// protocol error.
constexpr double kMaxChannelRateKhz = wire::ltr11::kMaxAdcClockHz / 1000.0;

} // namespace

Session::Session(Kind kind, Socket socket, std::string peer)
    : kind_(kind), peer_(std::move(peer)), transport_(std::move(socket)) {}

// Sets out only after both exchanges succeed; on an earlier return the half-opened session is
// destroyed with its last shared_ptr. A status carried inside the addressing reply is not examined
// here, so the caller has to read it from reply.
std::int32_t Session::open(Kind kind, std::uint32_t address, std::uint16_t port,
                           const wire::Message& addressing, wire::MessageType reply_type,
                           wire::Message& reply, std::shared_ptr<Session>& out, const char* call) {
    const std::string peer = peer_text(address, port);
    Socket socket;
    std::int32_t status = Socket::connect(address, port, connect_timeout(), socket);
    if (status != LTR_OK) {
        log_error(call, peer, "connect", status);
        return status;
    }
    auto session = std::make_shared<Session>(kind, std::move(socket), peer);
    wire::Message hello_reply;
    status = session->request(wire::Hello{}, wire::MessageType::HelloReply, hello_reply, call);
    if (status != LTR_OK) {
        return status;
    }
    // LTR_OK from request means only that a reply of the expected type came; the server's own
    // verdict is the status inside it.
    const auto& hr = std::get<wire::HelloReply>(hello_reply);
    if (hr.status != LTR_OK) {
        log_error(call, peer, "hello refused", hr.status);
        return hr.status;
    }
    if (hr.magic != wire::kMagic || hr.version != wire::kVersion) {
        log_error(call, peer, "server speaks version " + std::to_string(hr.version),
                  LTR_ERROR_VERSION);
        return LTR_ERROR_VERSION;
    }
    status = session->request(addressing, reply_type, reply, call);
    if (status != LTR_OK) {
        return status;
    }
    out = std::move(session);
    return LTR_OK;
}

// Returns the status the caller should pass on, which may differ from the one given. Only protocol
// and connection errors end the session; a reply timeout leaves it usable, because the late reply
// can still be recognised by its id.
std::int32_t Session::fail(std::int32_t status, const char* call, const std::string& what) {
    // After abort a failure is just the echo of the shutdown, so it is not logged and becomes a
    // lost connection whatever it looked like.
    if (aborted_.load()) {
        status = LTR_ERROR_CONNECTION_LOST;
    } else {
        log_error(call, peer_, what, status);
    }
    if (status == LTR_ERROR_PROTOCOL || status == LTR_ERROR_CONNECTION_LOST) {
        broken_ = status;
        transport_.shutdown();
    }
    return status;
}

// Drops buffered words and unreported stream errors but keeps the numbering; broken_ stays, since
// it concerns the connection and not the stream.
void Session::clear_data() {
    pending_ = false;
    transport_.unpin();
    lost_ = false;
    overflow_ = false;
}

void Session::restart_stream() {
    next_sequence_ = 0;
    next_word_ = 0;
    clear_data();
}

// Must not take mutex_: a receive or request may hold it while it waits, and this is what wakes
// it. The flag is set before the shutdown so that the woken thread finds it in fail.
void Session::abort() noexcept {
    aborted_.store(true);
    transport_.shutdown();
}

std::int32_t Session::request(const wire::Message& request, wire::MessageType reply_type,
                              wire::Message& reply, const char* call) {
    std::lock_guard lock(mutex_);
    return request_locked(request, reply_type, reply, call);
}

// The caller holds mutex_. Sends one request and reads frames until the one with its id arrives,
// with a single deadline for sending and waiting, so a steady flow of data frames cannot stretch
// the wait.
std::int32_t Session::request_locked(const wire::Message& request, wire::MessageType reply_type,
                                     wire::Message& reply, const char* call) {
    // broken_ is tested but not changed, so a later receive can still return the original cause.
    if (aborted_.load() || broken_ != 0) {
        return LTR_ERROR_CONNECTION_LOST;
    }
    const std::uint32_t id = ++last_id_;
    // Discarding ends at the reply to the latest stop. If an earlier stop timed out, its late
    // reply has a smaller id and does not end it.
    if (discarding_ && wire::type_of(request) == wire::MessageType::StopAcquisition) {
        discard_id_ = id;
    }
    const Deadline deadline = Clock::now() + request_timeout();
    std::int32_t status = transport_.send({id, request}, deadline);
    if (status != LTR_OK) {
        // A send that runs out of time is turned into a lost connection, which makes fail shut the
        // transport down; a mere reply timeout would not.
        return fail(status == LTR_ERROR_REPLY_TIMEOUT ? LTR_ERROR_CONNECTION_LOST : status, call,
                    std::string("send ") + wire::type_name(wire::type_of(request)));
    }
    for (;;) {
        Transport::Frame frame;
        status = transport_.next_frame(frame, deadline);
        if (status == Transport::kTimeout) {
            return fail(LTR_ERROR_REPLY_TIMEOUT, call,
                        std::string("no reply to ") + wire::type_name(wire::type_of(request)));
        }
        if (status < 0) {
            return fail(status, call,
                        status == LTR_ERROR_PROTOCOL ? transport_.last_decode_error() : "receive");
        }
        if (frame.header.request_id != id) {
            status = handle_other(frame, true, call);
            if (status != LTR_OK) {
                return status;
            }
            continue;
        }
        // Frames behind the stop reply no longer belong to the ended acquisition, so discarding
        // ends even if the payload then fails to decode.
        if (discard_id_ == id) {
            discarding_ = false;
        }
        auto decoded = wire::decode_payload(frame.header, frame.payload);
        if (!wire::ok(decoded)) {
            return fail(LTR_ERROR_PROTOCOL, call,
                        wire::error_name(std::get<wire::DecodeError>(decoded)));
        }
        auto& message = std::get<wire::Message>(decoded);
        const wire::MessageType type = wire::type_of(message);
        if (type == reply_type) {
            reply = std::move(message);
            return LTR_OK;
        }
        // A server that cannot serve a request on this connection answers with a bare status.
        if (type == wire::MessageType::StatusReply) {
            // Only a negative status counts as a refusal, and it leaves the connection usable.
            // Zero or above where another reply type was due falls through to the protocol error.
            const std::int32_t refused = std::get<wire::StatusReply>(message).status;
            if (refused < 0) {
                log_error(call, peer_, "refused", refused);
                return refused;
            }
        }
        return fail(LTR_ERROR_PROTOCOL, call,
                    std::string("reply ") + wire::type_name(type) + " to " +
                        wire::type_name(wire::type_of(request)));
    }
}

// Sorts a frame that is not the awaited reply: a non-zero id marks a reply, zero a frame the
// server sent by itself. The failures made here are all protocol errors, so fail records them in
// broken_ unless abort came first.
std::int32_t Session::handle_other(const Transport::Frame& frame, bool in_request,
                                   const char* call) {
    const std::uint32_t id = frame.header.request_id;
    if (id != 0) {
        if (id > last_id_) {
            return fail(LTR_ERROR_PROTOCOL, call, "reply to a request never sent");
        }
        // The reply to a request given up on: drained here so it is never taken for another.
        if (discarding_ && id == discard_id_) {
            discarding_ = false;
        }
        return LTR_OK;
    }
    const auto type = static_cast<wire::MessageType>(frame.header.type);
    if (type == wire::MessageType::Data) {
        auto view = wire::decode_data_view(frame.header, frame.payload);
        if (!wire::ok(view)) {
            return fail(LTR_ERROR_PROTOCOL, call,
                        wire::error_name(std::get<wire::DecodeError>(view)));
        }
        if (discarding_) {
            return LTR_OK;
        }
        if (!acquiring_) {
            return fail(LTR_ERROR_PROTOCOL, call, "data without an acquisition");
        }
        const auto& v = std::get<wire::DataView>(view);
        const bool in_order = v.sequence == next_sequence_ && v.first_word == next_word_;
        // The expectation follows the frame just seen, so one gap is reported once. With sequence
        // 5, first word 300 and 100 words, the next frame must be sequence 6 starting at word 400,
        // even if this one was out of order.
        next_sequence_ = v.sequence + 1;
        next_word_ = v.first_word + v.count;
        if (!in_order || in_request || pending_) {
            // A frame that cannot be handed out in order is reported as lost, never merged.
            lost_ = true;
            return LTR_OK;
        }
        // An empty frame only advances the numbering. Otherwise the payload stays pinned past its
        // header, and receive copies the pairs straight from there.
        if (v.count > 0) {
            pending_ = true;
            transport_.pin_last(wire::kDataHeaderSize);
        }
        return LTR_OK;
    }
    if (type == wire::MessageType::Overflow) {
        auto decoded = wire::decode_payload(frame.header, frame.payload);
        if (!wire::ok(decoded)) {
            return fail(LTR_ERROR_PROTOCOL, call,
                        wire::error_name(std::get<wire::DecodeError>(decoded)));
        }
        // An overflow ends the acquisition, so later data is a protocol error until start is
        // called again. While discarding, it concerns the stream being stopped and is ignored.
        if (!discarding_) {
            overflow_ = true;
            acquiring_ = false;
        }
        return LTR_OK;
    }
    return fail(LTR_ERROR_PROTOCOL, call, std::string("unsolicited ") + wire::type_name(type));
}

// Returns the number of words copied, which may be below size or 0 on timeout, or a negative
// status when no word was copied. One deadline covers the whole call, however many frames it
// takes.
std::int32_t Session::receive(std::uint32_t* data, std::uint32_t* marks, std::uint32_t size,
                              std::uint32_t timeout_ms) {
    std::lock_guard lock(mutex_);
    const Deadline deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::uint32_t n = 0;
    for (;;) {
        if (pending_) {
            const std::span<const std::byte> left = transport_.pinned();
            const auto words = static_cast<std::uint32_t>(left.size() / wire::kDataWordSize);
            // With size 100, n at 40 and 80 words pinned, 60 are copied and the other 20 stay
            // pinned for the next call.
            const std::uint32_t take = std::min(words, size - n);
            split_pairs(left.data(), take, data + n, marks != nullptr ? marks + n : nullptr);
            n += take;
            if (take == words) {
                pending_ = false;
                transport_.unpin();
            } else {
                transport_.consume_pinned(std::size_t{take} * wire::kDataWordSize);
            }
            if (n == size) {
                return static_cast<std::int32_t>(n);
            }
        }
        // Failures are reported only once the words that came before them are handed out.
        if (lost_ || overflow_ || broken_ != 0 || aborted_.load()) {
            if (n > 0) {
                return static_cast<std::int32_t>(n);
            }
            if (aborted_.load()) {
                return LTR_ERROR_CONNECTION_LOST;
            }
            // The first call returns the real cause, such as a protocol error; later ones return a
            // lost connection.
            if (broken_ != 0) {
                const std::int32_t status = broken_;
                broken_ = LTR_ERROR_CONNECTION_LOST;
                return status;
            }
            // Only the reported flag is cleared, so when a loss and an overflow are both waiting,
            // this call returns the loss and the next one the overflow.
            if (lost_) {
                lost_ = false;
                log_error("LTR_Recv", peer_, "data frame lost or repeated",
                          LTR_ERROR_DATA_SEQUENCE);
                return LTR_ERROR_DATA_SEQUENCE;
            }
            overflow_ = false;
            log_error("LTR_Recv", peer_, "server reported overflow", LTR_ERROR_OVERFLOW);
            return LTR_ERROR_OVERFLOW;
        }
        Transport::Frame frame;
        const std::int32_t status =
            transport_.next_frame(frame, deadline, std::size_t{size - n} * wire::kDataWordSize);
        if (status == Transport::kTimeout) {
            return static_cast<std::int32_t>(n);
        }
        if (status < 0) {
            // The status is not returned at once: fail keeps it in broken_, and the next pass
            // returns the words already copied or, if there are none, the error.
            fail(status, "LTR_Recv",
                 status == LTR_ERROR_PROTOCOL ? transport_.last_decode_error() : "receive");
            continue;
        }
        // The result can be dropped because a failure is in broken_ or aborted_, which the next
        // pass checks.
        handle_other(frame, false, "LTR_Recv");
    }
}

// config_ changes only after the module has accepted the settings, so a refusal leaves the
// previous conversion in force.
std::int32_t Session::set_adc(const wire::SetAdc& config, double& rate_khz) {
    std::lock_guard lock(mutex_);
    wire::Message reply;
    std::int32_t status =
        request_locked(config, wire::MessageType::AdcReply, reply, "LTR11_SetADC");
    if (status != LTR_OK) {
        return status;
    }
    const auto& r = std::get<wire::AdcReply>(reply);
    if (r.status != LTR_OK) {
        log_error("LTR11_SetADC", peer_, "configuration refused", r.status);
        return r.status;
    }
    if (!(std::isfinite(r.channel_rate_khz) && r.channel_rate_khz > 0.0 &&
          r.channel_rate_khz <= kMaxChannelRateKhz) ||
        config.channel_count < 1 ||
        config.channel_count > static_cast<std::int32_t>(wire::kChannelTableSize)) {
        return fail(LTR_ERROR_PROTOCOL, "LTR11_SetADC", "accepted an impossible configuration");
    }
    rate_khz = r.channel_rate_khz;
    configured_ = true;
    config_.channel_count = config.channel_count;
    config_.table = config.channel_table;
    publish_conversion();
    return LTR_OK;
}

std::int32_t Session::start() {
    std::lock_guard lock(mutex_);
    const bool was_acquiring = acquiring_;
    // A module that is acquiring refuses a second start and carries on, so its stream, words
    // already buffered included, is left as it is until the module says it started anew.
    if (!was_acquiring) {
        restart_stream();
    }
    // Set before the request goes out: a data frame read while waiting for the reply would
    // otherwise count as data without an acquisition and break the session.
    acquiring_ = true;
    wire::Message reply;
    const std::int32_t status = request_locked(
        wire::StartAcquisition{}, wire::MessageType::StatusReply, reply, "LTR11_Start");
    if (status == LTR_ERROR_REPLY_TIMEOUT) {
        return status; // it may have started: keep accepting its data
    }
    if (status != LTR_OK) {
        acquiring_ = was_acquiring;
        return status;
    }
    const std::int32_t result = std::get<wire::StatusReply>(reply).status;
    if (result == LTR_OK && was_acquiring) {
        // Frames behind the reply are still unread, so numbering restarts before any of them.
        restart_stream();
    }
    if (result != LTR_OK) {
        // A refusal because the module already runs means data will keep coming, so it must stay
        // acceptable; after any other refusal none is expected.
        acquiring_ = result == LTR_ERROR_ALREADY_RUNNING;
        log_error("LTR11_Start", peer_, "start refused", result);
    }
    return result;
}

std::int32_t Session::stop() {
    std::lock_guard lock(mutex_);
    // Words of the ended acquisition are dropped: the next start counts from zero again.
    clear_data();
    acquiring_ = false;
    // Data and overflow frames already on their way are swallowed until the stop reply arrives. If
    // the request times out this stays set, and handle_other clears it when the late reply turns
    // up.
    discarding_ = true;
    wire::Message reply;
    const std::int32_t status = request_locked(wire::StopAcquisition{},
                                               wire::MessageType::StatusReply, reply, "LTR11_Stop");
    if (status != LTR_OK) {
        return status;
    }
    const std::int32_t result = std::get<wire::StatusReply>(reply).status;
    if (result != LTR_OK) {
        log_error("LTR11_Stop", peer_, "stop refused", result);
    }
    return result;
}

void Session::set_calibration(const std::array<wire::Calibration, wire::kRangeCount>& calibration) {
    std::lock_guard lock(mutex_);
    config_.calibration = calibration;
    // Before the first accepted set_adc there is no channel table to build from; the calibration
    // waits in config_ until then.
    if (configured_) {
        publish_conversion();
    }
}

// The caller holds mutex_, which guards config_. The tables are built before conversion_mutex_ is
// taken, so readers wait only for the pointer swap, and a conversion in progress keeps its old
// object alive.
void Session::publish_conversion() {
    auto conversion = std::make_shared<const Ltr11Conversion>(config_);
    std::lock_guard lock(conversion_mutex_);
    conversion_ = std::move(conversion);
}

// Uses its own mutex so that processing data need not wait for a receive that holds mutex_.
std::shared_ptr<const Ltr11Conversion> Session::conversion() {
    std::lock_guard lock(conversion_mutex_);
    return conversion_;
}

// Every range must pass, whether or not a channel uses it. A zero gain is refused because (code +
// offset) * 0 would turn each sample into 0.
bool calibration_valid(const std::array<wire::Calibration, wire::kRangeCount>& calibration) {
    return std::all_of(calibration.begin(), calibration.end(), [](const wire::Calibration& c) {
        return sane(c.offset) && sane(c.gain) && c.gain != 0.0;
    });
}

} // namespace ltr

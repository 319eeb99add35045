/*
 * Plays the server's side of the wire protocol so that tests can decide exactly what a client
 * receives. ScriptServer listens on a loopback port, and its accept thread gives each connection a
 * Peer and a thread of its own in which the test's handler runs. A Peer turns socket bytes into
 * decoded messages and back; its waits watch the server's stop flag, so destroying the server ends
 * them early. The functions at the end are ready-made scripts: serve_plain answers requests until
 * the client goes quiet, while open_and_start brings a module to the point where data_frame
 * messages may follow.
 */
#include "script_server.h"

#include <stdexcept>

#include "ltrapidefine.h"

namespace testsrv {

// A handler that returns therefore drops its connection, which the client sees as the end of the
// stream.
Peer::~Peer() {
    close();
}

// May be called repeatedly: the handle is cleared, and the other methods check for that before
// they use it.
void Peer::close() {
    if (fd_ != net::kNone) {
        net::close(fd_);
        fd_ = net::kNone;
    }
}

// Frames already received are handed out before the socket is read again, so several messages that
// arrived together come back one per call. Timeout, disconnect, a stopping server and a malformed
// message all give an empty result.
std::optional<wire::Envelope> Peer::read(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto next = assembler_.next();
        if (!wire::ok(next)) {
            return std::nullopt;
        }
        if (auto& frame = std::get<std::optional<wire::FrameAssembler::Frame>>(next)) {
            auto message = wire::decode_payload(frame->header, frame->payload);
            if (!wire::ok(message)) {
                return std::nullopt;
            }
            return wire::Envelope{frame->header.request_id,
                                  std::move(std::get<wire::Message>(message))};
        }
        if (fd_ == net::kNone) {
            return std::nullopt;
        }
        if (wait_readable(deadline) <= 0) {
            return std::nullopt;
        }
        std::byte buffer[65536];
        const long n = net::recv(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            return std::nullopt;
        }
        // A frame may arrive in pieces; the loop goes round until the assembler has a whole one or
        // the deadline passes.
        assembler_.feed({buffer, static_cast<std::size_t>(n)});
    }
}

// Waits in short slices so that the stop flag is noticed long before a distant deadline. Returns 1
// when there is something to read, and 0 on deadline, stop or a closed handle.
int Peer::wait_readable(std::chrono::steady_clock::time_point deadline) {
    while (fd_ != net::kNone && !stop_.load() && std::chrono::steady_clock::now() < deadline) {
        if (net::readable(fd_, 20)) {
            return 1;
        }
    }
    return 0;
}

// Throws away whatever the client still sends. True means that the connection ended or failed,
// false that the deadline or the server's stop came first.
bool Peer::closed_by_client(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (wait_readable(deadline) > 0) {
        std::byte buffer[4096];
        if (net::recv(fd_, buffer, sizeof buffer) <= 0) {
            return true;
        }
    }
    return false;
}

// A reply carries the id of its request; the tests send stream data with id 0.
void Peer::send(std::uint32_t id, const wire::Message& message) {
    send_bytes(wire::encode(wire::Envelope{id, message}));
}

// Goes on after partial sends. A failed send just ends the call, as the client may close at any
// moment; handlers are not told.
void Peer::send_bytes(const std::vector<std::byte>& bytes) {
    std::size_t sent = 0;
    while (fd_ != net::kNone && sent < bytes.size()) {
        const long n = net::send(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

ScriptServer::ScriptServer(Handler handler) : handler_(std::move(handler)) {
    // Listening begins before the constructor returns, so a client can connect at once even if the
    // accept thread has not run yet. port_ receives the port chosen.
    listen_fd_ = net::listen_loopback(port_);
    if (listen_fd_ == net::kNone) {
        throw std::runtime_error("script server: cannot listen");
    }
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The accept thread is joined first, so workers_ can no longer grow while its threads are joined.
// They end because each Peer watches the same flag.
ScriptServer::~ScriptServer() {
    stopping_.store(true);
    acceptor_.join();
    net::close(listen_fd_);
    std::lock_guard lock(mutex_);
    for (auto& t : workers_) {
        t.join();
    }
}

void ScriptServer::accept_loop() {
    while (!stopping_.load()) {
        // A bounded wait, so the loop gets back to the stop flag even when nobody connects.
        if (!net::readable(listen_fd_, 20)) {
            continue;
        }
        const net::Handle fd = net::accept(listen_fd_);
        if (fd == net::kNone) {
            continue;
        }
        connections_.fetch_add(1);
        std::lock_guard lock(mutex_);
        // The Peer lives on the worker's stack and owns fd. With several connections the one
        // handler_ runs in several threads at once, so state it captures must allow for that.
        workers_.emplace_back([this, fd] {
            Peer peer(fd, stopping_);
            handler_(peer);
        });
    }
}

// False means that the first message was missing or was not a hello; the scripts then return and
// so drop the connection.
bool answer_hello(Peer& peer) {
    auto hello = peer.read();
    if (!hello || !std::holds_alternative<wire::Hello>(hello->message)) {
        return false;
    }
    peer.send(hello->request_id, wire::HelloReply{});
    return true;
}

namespace {

// Pads with zeros and cuts text that is too long; a serial that fills the array has no terminator.
wire::Serial serial(const char* text) {
    wire::Serial s{};
    for (std::size_t i = 0; i < s.size() && text[i] != '\0'; ++i) {
        s[i] = text[i];
    }
    return s;
}

// The rate per channel in thousands a second: prescaler 64, divider 74 and one channel give 15000
// / (64 * 75) = 3.125. The 1.0 keeps the arithmetic in floating point, so a zero prescaler gives
// infinity and no integer division by zero.
double rate_of(const wire::SetAdc& m) {
    return 15000.0 / (m.prescaler * (m.divider + 1.0)) / m.channel_count;
}

} // namespace

void serve_plain(Peer& peer) {
    if (!answer_hello(peer)) {
        return;
    }
    bool crate_a = false;
    // Ten seconds without a request end the connection, as does a message that cannot be decoded.
    while (auto request = peer.read(std::chrono::seconds(10))) {
        const std::uint32_t id = request->request_id;
        if (auto* open = std::get_if<wire::OpenCrate>(&request->message)) {
            // Remembered for GetModules, which lists modules for this crate alone. An unknown
            // serial is refused, but the connection goes on being served.
            crate_a = open->serial == serial("CRATE-A");
            const bool known =
                crate_a || open->serial == serial("CRATE-B") || open->serial == wire::Serial{};
            peer.send(id, wire::StatusReply{known ? 0 : LTR_ERROR_NO_SUCH_CRATE});
        } else if (std::holds_alternative<wire::GetCrates>(request->message)) {
            peer.send(id, wire::CrateList{0, {serial("CRATE-A"), serial("CRATE-B")}});
        } else if (std::holds_alternative<wire::GetModules>(request->message)) {
            wire::ModuleList list;
            if (crate_a) {
                list.ids[0] = LTR_MID_LTR021;
                list.ids[1] = LTR_MID_LTR11;
                list.ids[8] = LTR_MID_LTR11;
            }
            peer.send(id, list);
        } else if (std::holds_alternative<wire::OpenModule>(request->message)) {
            peer.send(id, wire::ModuleOpened{0, 1, {}});
        } else if (auto* adc = std::get_if<wire::SetAdc>(&request->message)) {
            const double rate = rate_of(*adc);
            // The limit is on the sum over the channels: with prescaler 1, divider 37 gives about
            // 394.7 and passes, while divider 36 gives about 405.4 and is refused.
            const bool fine = adc->channel_count >= 1 && rate * adc->channel_count <= 400.0;
            peer.send(id, wire::AdcReply{fine ? 0 : LTR11_ERROR_RATE_TOO_HIGH, fine ? rate : 0.0});
        } else if (auto* sync = std::get_if<wire::SetSyncType>(&request->message)) {
            peer.send(id, wire::StatusReply{sync->type >= 0 && sync->type <= 6
                                                ? 0
                                                : LTR_ERROR_INVALID_SYNC_TYPE});
        } else {
            // Start and stop end up here as well: they succeed, but no data follows.
            peer.send(id, wire::StatusReply{0});
        }
    }
}

// Expects hello, open, SetADC and start in exactly this order and returns false at the first
// message that differs. After true the client counts as started, and the caller's first frame
// should have sequence 0 and first word 0.
bool open_and_start(Peer& peer, const std::array<wire::Calibration, wire::kRangeCount>& cal) {
    if (!answer_hello(peer)) {
        return false;
    }
    auto open = peer.read();
    if (!open || !std::holds_alternative<wire::OpenModule>(open->message)) {
        return false;
    }
    peer.send(open->request_id,
              wire::ModuleOpened{0, std::get<wire::OpenModule>(open->message).slot, cal});
    auto adc = peer.read();
    if (!adc || !std::holds_alternative<wire::SetAdc>(adc->message)) {
        return false;
    }
    peer.send(adc->request_id, wire::AdcReply{0, rate_of(std::get<wire::SetAdc>(adc->message))});
    auto start = peer.read();
    if (!start || !std::holds_alternative<wire::StartAcquisition>(start->message)) {
        return false;
    }
    peer.send(start->request_id, wire::StatusReply{0});
    return true;
}

// Words and marks count on from first_word, so a check can work out each value from its index: (1,
// 10, 5) gives words 10 to 14 and marks 0x1000A to 0x1000E. The base shifts the words but not the
// marks. Nothing checks the numbering, so a test can build gaps and repeats.
wire::Data data_frame(std::uint32_t sequence, std::uint64_t first_word, std::uint32_t count,
                      std::uint32_t base) {
    wire::Data d;
    d.sequence = sequence;
    d.first_word = first_word;
    for (std::uint32_t i = 0; i < count; ++i) {
        d.words.push_back(base + static_cast<std::uint32_t>(first_word) + i);
        d.marks.push_back(0x10000u + static_cast<std::uint32_t>(first_word) + i);
    }
    return d;
}

} // namespace testsrv

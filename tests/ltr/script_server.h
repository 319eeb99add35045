// A crate server of the tests' own on 127.0.0.1:0, built on the codec: every accepted connection
// runs the test's handler on its own thread, so a test scripts exactly what the client sees,
// byte by byte when it needs to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "test_socket.h"
#include "wire/codec.h"

namespace testsrv {

class Peer {
public:
    // `stop` is raised when the server goes away: every wait then ends at once.
    Peer(net::Handle fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The next frame, or nothing at end of stream, on a decode error or after `wait`.
    std::optional<wire::Envelope> read(std::chrono::milliseconds wait = std::chrono::seconds(5));
    void send(std::uint32_t id, const wire::Message& message);
    void send_bytes(const std::vector<std::byte>& bytes);
    void close();
    // True when the client closed its end (read sees end of stream) within `wait`.
    bool closed_by_client(std::chrono::milliseconds wait = std::chrono::seconds(5));

private:
    // Waits in short slices, so a server shutting down is noticed. >0 readable, 0 not yet.
    int wait_readable(std::chrono::steady_clock::time_point deadline);

    net::Handle fd_;
    const std::atomic<bool>& stop_;
    wire::FrameAssembler assembler_;
};

using Handler = std::function<void(Peer&)>;

class ScriptServer {
public:
    explicit ScriptServer(Handler handler);
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }

private:
    void accept_loop();

    Handler handler_;
    net::Handle listen_fd_ = net::kNone;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

// Building blocks of handlers.
inline constexpr std::uint32_t kLoopback = 0x7F000001;
// Reads Hello and answers it as a version-1 server; false if the client sent something else.
bool answer_hello(Peer& peer);
// A well-behaved server that knows two crates (CRATE-A: LTR11 in slots 2 and 9, LTR021 in 1;
// CRATE-B: empty), answers every request until the client leaves and streams nothing.
void serve_plain(Peer& peer);
// Opens an LTR11 (Hello, OpenModule with this calibration), accepts SetAdc with rate
// 15000 / (p * (d + 1)) / n kHz and answers Start. Returns false if the client deviated.
bool open_and_start(Peer& peer, const std::array<wire::Calibration, wire::kRangeCount>& cal = {});

wire::Data data_frame(std::uint32_t sequence, std::uint64_t first_word, std::uint32_t count,
                      std::uint32_t base = 0);

} // namespace testsrv

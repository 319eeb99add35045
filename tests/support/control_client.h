// A client of the emulator's control port for tests: a line out, a line back, every wait
// bounded so a silent server fails a test instead of hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <asio.hpp>

#include "socket_wait.h"

namespace emutest {

class ControlClient {
public:
    explicit ControlClient(std::uint16_t port) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    }

    void send_raw(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }
    // The end of what this side sends, as nc says it at the end of its input.
    void finish_sending() { socket_.shutdown(asio::ip::tcp::socket::shutdown_send); }
    // The reply line to `command` (without its line end).
    std::string ask(const std::string& command) {
        send_raw(command + "\n");
        return line();
    }
    // The next line; empty when the server closed the connection or said nothing in time.
    std::string line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
                std::string text = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 ||
                !testsupport::SocketReadable(static_cast<std::intptr_t>(socket_.native_handle()),
                                             static_cast<int>(left.count()))) {
                return {};
            }
            char buf[4096];
            asio::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(buf), ec);
            if (ec) {
                closed_ = true;
                return {};
            }
            pending_.append(buf, n);
        }
    }
    bool closed() const { return closed_; }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string pending_;
    bool closed_ = false;
};

} // namespace emutest

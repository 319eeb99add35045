// The control port: an operator or a script changes the running emulator with one line of text
// per command and reads one line of reply, "ok ..." or "error: <reason>". Everything that
// arrives here is untrusted: lines are bounded, every number is range-checked.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>

#include <asio.hpp>

namespace crateemu {

class Core;

// Carries out one command line on the server thread; the reply without its line end.
std::string run_control_command(Core& core, const std::string& line);

// One operator connection. It is closed after ServerOptions::control_idle_timeout without a
// byte from the peer, and the server closes the longest idle one to make room for a new one,
// so forgotten sessions cannot keep the operator out.
class ControlSession : public std::enable_shared_from_this<ControlSession> {
public:
    using Clock = std::chrono::steady_clock;

    ControlSession(Core& core, asio::ip::tcp::socket socket,
                   std::unordered_set<std::shared_ptr<ControlSession>>& owners);
    void start();
    void close(const std::string& why);
    // Says `line`, hears no more and closes once the line has gone out (or a little later when
    // the peer does not take it); `why` goes to the log.
    void close_saying(const std::string& line, const std::string& why);
    // Told to close already: it no longer counts as one of the open control connections.
    bool closing() const { return closing_ || closed_; }
    Clock::time_point last_heard() const { return last_heard_; }

private:
    void arm_idle_timer(Clock::time_point from);
    void read();
    void on_read(const asio::error_code& ec, std::size_t n);
    void reply(const std::string& line);
    void write_next();

    Core& core_;
    asio::ip::tcp::socket socket_;
    std::unordered_set<std::shared_ptr<ControlSession>>& owners_;
    asio::steady_timer timer_; // idle limit, then the grace for the last line
    Clock::time_point last_heard_;
    std::string close_why_;
    std::string peer_;
    std::array<char, 1024> buffer_{};
    std::string line_;
    bool discarding_ = false; // inside a line that was too long
    std::deque<std::string> out_;
    std::size_t out_bytes_ = 0;
    bool writing_ = false;
    bool close_after_write_ = false;
    bool closing_ = false;
    bool paused_ = false; // not reading until the replies have gone out
    bool closed_ = false;
};

} // namespace crateemu

// The control port: an operator or a script changes the running emulator with one line of text
// per command and reads one line of reply, "ok ..." or "error: <reason>". Everything that
// arrives here is untrusted: lines are bounded, every number is range-checked.
#pragma once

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

class ControlSession : public std::enable_shared_from_this<ControlSession> {
public:
    ControlSession(Core& core, asio::ip::tcp::socket socket,
                   std::unordered_set<std::shared_ptr<ControlSession>>& owners);
    void start();
    void close(const std::string& why);
    // Says `line` and closes once it has gone out.
    void refuse(const std::string& line);

private:
    void read();
    void on_read(const asio::error_code& ec, std::size_t n);
    void reply(const std::string& line);
    void write_next();

    Core& core_;
    asio::ip::tcp::socket socket_;
    std::unordered_set<std::shared_ptr<ControlSession>>& owners_;
    std::string peer_;
    std::array<char, 1024> buffer_{};
    std::string line_;
    bool discarding_ = false; // inside a line that was too long
    std::deque<std::string> out_;
    std::size_t out_bytes_ = 0;
    bool writing_ = false;
    bool close_after_write_ = false;
    bool refused_ = false;
    bool paused_ = false; // not reading until the replies have gone out
    bool closed_ = false;
};

} // namespace crateemu

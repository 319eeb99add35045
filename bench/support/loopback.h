// A raw TCP connection over loopback, for the baseline the receive path is compared with.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace bench {

// Sole owner of a descriptor, with -1 for none. Declaring the moves removes the copies, so no two
// objects close the same number.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        // Without this test a self-move would close the descriptor it is meant to keep.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // Makes a second reset, or the destructor after one, do nothing.
        fd_ = -1;
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Both ends of one connection on 127.0.0.1.
inline std::pair<Fd, Fd> LoopbackPair() {
    Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel picks a free port; getsockname then writes it into the address that connect uses.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback listener failed");
    }
    // One thread can do both ends: connect completes against the listener's backlog before accept
    // is called.
    Fd client(::socket(AF_INET, SOCK_STREAM, 0));
    if (client.get() < 0 ||
        ::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("loopback connect failed");
    }
    Fd server(::accept(listener.get(), nullptr, nullptr));
    if (server.get() < 0) {
        throw std::runtime_error("loopback accept failed");
    }
    // Turns off Nagle's delay, so small writes from the accepted end go out at once.
    const int one = 1;
    ::setsockopt(server.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The accepted end comes first, the connecting one second; the listener closes on return.
    return {std::move(server), std::move(client)};
}

} // namespace bench

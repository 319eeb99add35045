/*
 * Implements the tests' socket layer with POSIX calls. Failures become kNone or a negative count
 * rather than exceptions, and recv and send start again when a signal interrupts them.
 */
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_socket.h"

namespace testsrv::net {
namespace {

int fd_of(Handle s) {
    return static_cast<int>(s);
}

} // namespace

Handle listen_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return kNone;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0, so bind lets the system choose one; getsockname then overwrites
    // addr with the port really taken.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return kNone;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

Handle accept(Handle listener) {
    const int fd = ::accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? kNone : fd;
}

bool readable(Handle s, int ms) {
    pollfd p{fd_of(s), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

long recv(Handle s, std::byte* into, std::size_t capacity) {
    for (;;) {
        const ssize_t n = ::recv(fd_of(s), into, capacity, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<long>(n);
    }
}

// One call may write fewer bytes than size, so a caller with more to send goes on from the
// returned count.
long send(Handle s, const std::byte* bytes, std::size_t size) {
    for (;;) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default
        // end the test program.
        const ssize_t n = ::send(fd_of(s), bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<long>(n);
    }
}

void close(Handle s) {
    if (s != kNone) {
        ::close(fd_of(s));
    }
}

// If listening failed, close ignores kNone and the result is 0.
std::uint16_t closed_port() {
    std::uint16_t port = 0;
    close(listen_loopback(port));
    return port;
}

} // namespace testsrv::net

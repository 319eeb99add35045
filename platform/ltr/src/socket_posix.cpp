#include "socket_system.h"

// The socket's system calls on POSIX systems: descriptors, poll(), MSG_NOSIGNAL so a peer gone
// away is an error code and not SIGPIPE.
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ltr::native {
namespace {

int fd_of(Handle handle) {
    return static_cast<int>(handle);
}

long failure_of_last_call() {
    if (errno == EINTR) {
        return kInterrupted;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
}

} // namespace

bool start() {
    return true;
}

Handle open_stream() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return kNone;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void close(Handle handle) noexcept {
    ::close(fd_of(handle));
}

void shutdown(Handle handle) noexcept {
    // A poll() in progress on the descriptor wakes with end of stream.
    ::shutdown(fd_of(handle), SHUT_RDWR);
}

Connecting start_connect(Handle handle, std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (::connect(fd_of(handle), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return Connecting::kDone;
    }
    return errno == EINPROGRESS || errno == EINTR ? Connecting::kInProgress : Connecting::kFailed;
}

bool connected(Handle handle) {
    int error = 0;
    socklen_t len = sizeof error;
    return ::getsockopt(fd_of(handle), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

long send(Handle handle, const std::byte* bytes, std::size_t size) {
    const ssize_t n = ::send(fd_of(handle), bytes, size, MSG_NOSIGNAL);
    return n >= 0 ? static_cast<long>(n) : failure_of_last_call();
}

long recv(Handle handle, std::byte* into, std::size_t capacity) {
    const ssize_t n = ::recv(fd_of(handle), into, capacity, 0);
    return n >= 0 ? static_cast<long>(n) : failure_of_last_call();
}

Ready wait_once(Handle handle, Event event, int ms) {
    pollfd p{fd_of(handle), static_cast<short>(event == Event::kReadable ? POLLIN : POLLOUT), 0};
    const int r = ::poll(&p, 1, ms);
    if (r > 0) {
        return Ready::kReady;
    }
    if (r == 0) {
        return Ready::kTimeout;
    }
    return errno == EINTR ? Ready::kInterrupted : Ready::kFailed;
}

std::chrono::milliseconds longest_wait() {
    // A shutdown() wakes poll(), so a wait may take all the time it is given (within int).
    return std::chrono::milliseconds(1000000);
}

bool set_receive_low_water(Handle handle, int bytes) {
    return ::setsockopt(fd_of(handle), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0;
}

} // namespace ltr::native

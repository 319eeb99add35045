#include "socket.h"

// The socket on POSIX systems: descriptors, poll(), MSG_NOSIGNAL so a peer gone away is an error
// code and not SIGPIPE.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ltrapidefine.h"

namespace ltr {
namespace {

// poll() takes whole milliseconds; rounding up keeps a short remainder from spinning.
int remaining_ms(Deadline deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 1000000 ? 1000000 : static_cast<int>(ms);
}

// 1: ready, 0: deadline passed, -1: poll failed.
int wait_for(int fd, short events, Deadline deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r > 0) {
            return 1;
        }
        if (r == 0) {
            if (Clock::now() >= deadline) {
                return 0;
            }
            continue;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

int fd_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

} // namespace

void Socket::close_handle(Handle handle) noexcept {
    ::close(fd_of(handle));
}

std::int32_t Socket::connect(std::uint32_t address, std::uint16_t port,
                             std::chrono::milliseconds bound, Socket& out) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return LTR_ERROR_CONNECT;
    }
    Socket s(fd);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    const Deadline deadline = Clock::now() + bound;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            return LTR_ERROR_CONNECT;
        }
        const int w = wait_for(fd, POLLOUT, deadline);
        if (w == 0) {
            return LTR_ERROR_CONNECT_TIMEOUT;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (w < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            return LTR_ERROR_CONNECT;
        }
    }
    out = std::move(s);
    return LTR_OK;
}

std::int32_t Socket::send_all(std::span<const std::byte> bytes, Deadline deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd_of(fd_), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int w = wait_for(fd_of(fd_), POLLOUT, deadline);
            if (w == 0) {
                return LTR_ERROR_REPLY_TIMEOUT;
            }
            if (w > 0) {
                continue;
            }
        }
        return LTR_ERROR_CONNECTION_LOST;
    }
    return LTR_OK;
}

long Socket::recv_some(std::byte* into, std::size_t capacity, Deadline deadline,
                       std::size_t wanted) {
    // A read that left the queue empty means the stream is caught up (a paced one always is):
    // the next read would fail with EAGAIN, so wait first. A read that filled the buffer leaves
    // more behind, and trying at once saves the poll.
    bool wait_first = drained_;
    for (;;) {
        if (wait_first) {
            set_low_water(wanted);
            const int w = wait_for(fd_of(fd_), POLLIN, deadline);
            if (w < 0) {
                return LTR_ERROR_CONNECTION_LOST;
            }
            if (w == 0 && low_water_ <= 1) {
                return 0;
            }
            // At the deadline below the low-water mark, what has come is still the caller's.
            if (w == 0) {
                const ssize_t n = ::recv(fd_of(fd_), into, capacity, 0);
                if (n > 0) {
                    drained_ = static_cast<std::size_t>(n) < capacity;
                    return static_cast<long>(n);
                }
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    return LTR_ERROR_CONNECTION_LOST;
                }
                return 0;
            }
        }
        const ssize_t n = ::recv(fd_of(fd_), into, capacity, 0);
        if (n > 0) {
            drained_ = static_cast<std::size_t>(n) < capacity;
            return static_cast<long>(n);
        }
        if (n == 0) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        if (errno == EINTR) {
            wait_first = false;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        wait_first = true;
    }
}

void Socket::set_low_water(std::size_t wanted) {
    // The kernel holds a larger mark to half the largest receive buffer; this bound only keeps
    // the value an int.
    constexpr std::size_t kMost = std::size_t{1} << 24;
    const std::size_t mark = std::clamp<std::size_t>(wanted, 1, kMost);
    if (mark == low_water_) {
        return;
    }
    const int value = static_cast<int>(mark);
    // Refused, the mark stays where it was and the wait wakes early: slower, still correct.
    if (::setsockopt(fd_of(fd_), SOL_SOCKET, SO_RCVLOWAT, &value, sizeof value) == 0) {
        low_water_ = mark;
    }
}

void Socket::shutdown() noexcept {
    shut_.store(true);
    if (fd_ != kNone) {
        // A poll() in progress on the descriptor wakes with end of stream.
        ::shutdown(fd_of(fd_), SHUT_RDWR);
    }
}

std::optional<std::uint32_t> resolve_ipv4(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const std::uint32_t address = ntohl(in->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

} // namespace ltr

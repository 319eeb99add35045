// The socket on Windows: Winsock, started once per process; SOCKET handles that children do not
// inherit; non-blocking through ioctlsocket; waits through WSAPoll, and a connect in progress
// through select(), since WSAPoll misses a refused connect on older Windows.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

#include "ltrapidefine.h"
#include "socket.h"

namespace ltr {
namespace {

// Never cleaned up: WSACleanup from a DLL's unload is unsafe, and the process's end frees it.
bool winsock_started() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET sock_of(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

// Waits come in slices of at most this, so a shutdown() from another thread is seen in time.
constexpr int kSliceMs = 50;

int slice_ms(Deadline deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, kSliceMs));
}

// 1: ready, 0: deadline passed, -1: WSAPoll failed or the socket was shut down.
int wait_for(SOCKET s, short events, Deadline deadline, const std::atomic<bool>& shut) {
    for (;;) {
        if (shut.load()) {
            return -1;
        }
        WSAPOLLFD p{};
        p.fd = s;
        p.events = events;
        const int r = ::WSAPoll(&p, 1, slice_ms(deadline));
        if (r > 0) {
            return 1;
        }
        if (r < 0) {
            return -1;
        }
        if (Clock::now() >= deadline) {
            return 0;
        }
    }
}

// The end of a non-blocking connect: 1 connected, 0 deadline passed, -1 refused or failed.
int finish_connect(SOCKET s, Deadline deadline) {
    for (;;) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        const int ms = slice_ms(deadline);
        timeval wait{ms / 1000, (ms % 1000) * 1000};
        const int r = ::select(0, nullptr, &writable, &failed, &wait);
        if (r < 0) {
            return -1;
        }
        if (r > 0) {
            int error = 0;
            int len = sizeof error;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0 ||
                error != 0 || FD_ISSET(s, &failed)) {
                return -1;
            }
            return 1;
        }
        if (Clock::now() >= deadline) {
            return 0;
        }
    }
}

bool would_block() {
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

} // namespace

void Socket::close_handle(Handle handle) noexcept {
    ::closesocket(sock_of(handle));
}

std::int32_t Socket::connect(std::uint32_t address, std::uint16_t port,
                             std::chrono::milliseconds bound, Socket& out) {
    if (!winsock_started()) {
        return LTR_ERROR_CONNECT;
    }
    const SOCKET raw =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (raw == INVALID_SOCKET) {
        return LTR_ERROR_CONNECT;
    }
    Socket s(static_cast<Handle>(raw));
    u_long non_blocking = 1;
    if (::ioctlsocket(raw, FIONBIO, &non_blocking) != 0) {
        return LTR_ERROR_CONNECT;
    }
    const BOOL one = TRUE;
    ::setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    const Deadline deadline = Clock::now() + bound;
    if (::connect(raw, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            return LTR_ERROR_CONNECT;
        }
        const int w = finish_connect(raw, deadline);
        if (w == 0) {
            return LTR_ERROR_CONNECT_TIMEOUT;
        }
        if (w < 0) {
            return LTR_ERROR_CONNECT;
        }
    }
    out = std::move(s);
    return LTR_OK;
}

std::int32_t Socket::send_all(std::span<const std::byte> bytes, Deadline deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (shut_.load()) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, INT_MAX));
        const int n =
            ::send(sock_of(fd_), reinterpret_cast<const char*>(bytes.data() + sent), chunk, 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && would_block()) {
            const int w = wait_for(sock_of(fd_), POLLOUT, deadline, shut_);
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
                       std::size_t /*wanted*/) {
    const int room = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
    // As on POSIX: after a read that emptied the queue, wait before the next one.
    bool wait_first = drained_;
    for (;;) {
        if (shut_.load()) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        if (wait_first) {
            const int w = wait_for(sock_of(fd_), POLLIN, deadline, shut_);
            if (w == 0) {
                return 0;
            }
            if (w < 0) {
                return LTR_ERROR_CONNECTION_LOST;
            }
        }
        const int n = ::recv(sock_of(fd_), reinterpret_cast<char*>(into), room, 0);
        if (n > 0) {
            drained_ = n < room;
            return n;
        }
        if (n == 0 || !would_block()) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        wait_first = true;
    }
}

void Socket::shutdown() noexcept {
    shut_.store(true);
    if (fd_ != kNone) {
        ::shutdown(sock_of(fd_), SD_BOTH);
    }
}

std::optional<std::uint32_t> resolve_ipv4(const std::string& host) {
    if (!winsock_started()) {
        return std::nullopt;
    }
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

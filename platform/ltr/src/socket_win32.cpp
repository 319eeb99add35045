#include "socket_system.h"

// The socket's system calls on Windows: Winsock, started once per process; SOCKET handles that
// children do not inherit; non-blocking through ioctlsocket; waits through WSAPoll, and a
// connect in progress through select(), since WSAPoll misses a refused connect on older Windows.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace ltr::native {
namespace {

SOCKET sock_of(Handle handle) {
    return static_cast<SOCKET>(handle);
}

long failure_of_last_call() {
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS ? kWouldBlock
                                                                                   : kFailed;
}

Ready wait_connected(SOCKET s, int ms) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    const int r = ::select(0, nullptr, &writable, &failed, &wait);
    if (r < 0 || (r > 0 && FD_ISSET(s, &failed))) {
        return Ready::kFailed;
    }
    return r > 0 ? Ready::kReady : Ready::kTimeout;
}

} // namespace

// Never cleaned up: WSACleanup from a DLL's unload is unsafe, and the process's end frees it.
bool start() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

Handle open_stream() {
    const SOCKET raw =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (raw == INVALID_SOCKET) {
        return kNone;
    }
    u_long non_blocking = 1;
    if (::ioctlsocket(raw, FIONBIO, &non_blocking) != 0) {
        ::closesocket(raw);
        return kNone;
    }
    const BOOL one = TRUE;
    ::setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<Handle>(raw);
}

void close(Handle handle) noexcept {
    ::closesocket(sock_of(handle));
}

void shutdown(Handle handle) noexcept {
    ::shutdown(sock_of(handle), SD_BOTH);
}

Connecting start_connect(Handle handle, std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (::connect(sock_of(handle), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return Connecting::kDone;
    }
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? Connecting::kInProgress : Connecting::kFailed;
}

bool connected(Handle handle) {
    int error = 0;
    int len = sizeof error;
    return ::getsockopt(sock_of(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                        &len) == 0 &&
           error == 0;
}

long send(Handle handle, const std::byte* bytes, std::size_t size) {
    const int n =
        ::send(sock_of(handle), reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0);
    return n >= 0 ? n : failure_of_last_call();
}

long recv(Handle handle, std::byte* into, std::size_t capacity) {
    const int n =
        ::recv(sock_of(handle), reinterpret_cast<char*>(into), static_cast<int>(capacity), 0);
    return n >= 0 ? n : failure_of_last_call();
}

Ready wait_once(Handle handle, Event event, int ms) {
    if (event == Event::kConnected) {
        return wait_connected(sock_of(handle), ms);
    }
    WSAPOLLFD p{};
    p.fd = sock_of(handle);
    p.events = event == Event::kReadable ? POLLIN : POLLOUT;
    const int r = ::WSAPoll(&p, 1, ms);
    if (r < 0) {
        return Ready::kFailed;
    }
    return r > 0 ? Ready::kReady : Ready::kTimeout;
}

std::chrono::milliseconds longest_wait() {
    // Winsock does not promise that a local shutdown wakes a wait in progress: short slices,
    // between which the socket's shut flag is looked at.
    return std::chrono::milliseconds(50);
}

// Winsock has no receive low-water mark: a wait wakes at the first byte.
bool set_receive_low_water(Handle /*handle*/, int /*bytes*/) {
    return false;
}

} // namespace ltr::native

/*
 * Implements the same socket layer on Winsock, passing SOCKET values through the integer Handle.
 * Only listen_loopback starts Winsock; the other calls rely on it already running.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "test_socket.h"

namespace testsrv::net {
namespace {

SOCKET sock_of(Handle s) {
    return static_cast<SOCKET>(s);
}

// Once per process; the test program's end cleans up.
void start_winsock() {
    // The static's initialiser runs once even when threads race here. A failed start is remembered
    // too, so each later call throws again.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw std::runtime_error("WSAStartup failed");
    }
}

} // namespace

Handle listen_loopback(std::uint16_t& port) {
    start_winsock();
    // The no-inherit flag keeps child processes from holding the listening port open after this
    // process closes it.
    const SOCKET s =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        return kNone;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::closesocket(s);
        return kNone;
    }
    port = ntohs(addr.sin_port);
    return static_cast<Handle>(s);
}

Handle accept(Handle listener) {
    const SOCKET s = ::accept(sock_of(listener), nullptr, nullptr);
    // INVALID_SOCKET has all bits set and kNone is -1; the explicit mapping keeps callers
    // independent of that.
    return s == INVALID_SOCKET ? kNone : static_cast<Handle>(s);
}

bool readable(Handle s, int ms) {
    WSAPOLLFD p{};
    p.fd = sock_of(s);
    p.events = POLLIN;
    return ::WSAPoll(&p, 1, ms) > 0;
}

long recv(Handle s, std::byte* into, std::size_t capacity) {
    // Winsock takes an int length. Capping at INT_MAX keeps a larger size_t from turning negative
    // in the cast; the caller sees just a shorter read.
    const int room = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
    return ::recv(sock_of(s), reinterpret_cast<char*>(into), room, 0);
}

long send(Handle s, const std::byte* bytes, std::size_t size) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    return ::send(sock_of(s), reinterpret_cast<const char*>(bytes), chunk, 0);
}

void close(Handle s) {
    if (s != kNone) {
        ::closesocket(sock_of(s));
    }
}

std::uint16_t closed_port() {
    std::uint16_t port = 0;
    // No connection was ever accepted on this socket, so closing it frees the port at once; a
    // failed listen leaves port at 0.
    close(listen_loopback(port));
    return port;
}

} // namespace testsrv::net

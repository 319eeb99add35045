// The few socket calls the scripted server and the tests make, one file per platform
// (test_socket_posix.cpp, test_socket_win32.cpp), so the server itself is the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsrv::net {

// A descriptor or a Winsock SOCKET; kNone is "no socket" on both.
using Handle = std::intptr_t;
inline constexpr Handle kNone = -1;

// A listening socket on 127.0.0.1 at an ephemeral port, stored in `port`; kNone on failure.
Handle listen_loopback(std::uint16_t& port);
// The next connection waiting on `listener`, or kNone.
Handle accept(Handle listener);
// True once `s` is readable (data, end of stream or an error), false after `ms` milliseconds.
bool readable(Handle s, int ms);
// Bytes read; 0 at end of stream, < 0 on an error.
long recv(Handle s, std::byte* into, std::size_t capacity);
// Bytes written (> 0) or < 0 on an error; a peer gone away is an error, never a signal.
long send(Handle s, const std::byte* bytes, std::size_t size);
void close(Handle s);

// A loopback port that nothing listens on: bound, read and released again, so free unless
// another process takes it in the moment between.
std::uint16_t closed_port();

} // namespace testsrv::net

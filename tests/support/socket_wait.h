// A bounded wait on a socket of a test's own client, so a broken server fails the test instead
// of hanging it (system_posix.cpp, system_win32.cpp).
#pragma once

#include <cstdint>

namespace testsupport {

// True once `socket` (a descriptor or a Winsock SOCKET) is readable: bytes, the end of the
// stream or an error. False when `ms` milliseconds pass first.
bool SocketReadable(std::intptr_t socket, int ms);

} // namespace testsupport

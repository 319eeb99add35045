// A loopback port that nothing listens on, for tests of what a client does when its server is
// not there.
#pragma once

#include <cstdint>

namespace testsupport {

// Bound to an ephemeral port, read and released again: free unless another process takes it
// in the moment between. (system_posix.cpp, system_win32.cpp.)
std::uint16_t ClosedLoopbackPort();

} // namespace testsupport

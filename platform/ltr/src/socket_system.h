// The system's socket calls that Socket (socket.cpp) is made of, one file per system
// (socket_posix.cpp, socket_win32.cpp; the build picks one). Each wraps one call and says what
// its failure means for the loops; the loops, the deadlines and the shutdown are socket.cpp's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace ltr::native {

// Wide enough for a descriptor and for a Winsock SOCKET (whose INVALID_SOCKET is all ones).
using Handle = std::intptr_t;
inline constexpr Handle kNone = -1;

// Why a send or receive moved no byte.
inline constexpr long kWouldBlock = -1;  // no room or nothing there: wait, then try again
inline constexpr long kInterrupted = -2; // a signal came first: try again at once
inline constexpr long kFailed = -3;      // the connection is broken

// The system's socket layer, started once per process; false when it cannot be used.
bool start();

// A non-blocking IPv4 TCP socket that child processes do not inherit, with Nagle's delay off;
// kNone when the system gives none.
Handle open_stream();
void close(Handle handle) noexcept;
// Both directions ended; the peer and any read see end of stream.
void shutdown(Handle handle) noexcept;

enum class Connecting { kDone, kInProgress, kFailed };
Connecting start_connect(Handle handle, std::uint32_t address, std::uint16_t port);
// After a wait for Event::kConnected came back ready: whether the connection stands.
bool connected(Handle handle);

// Bytes moved (> 0), 0 at end of stream (or a send that took nothing), else kWouldBlock,
// kInterrupted or kFailed. Never raises a signal.
long send(Handle handle, const std::byte* bytes, std::size_t size);
long recv(Handle handle, std::byte* into, std::size_t capacity);

enum class Event { kReadable, kWritable, kConnected };
enum class Ready { kReady, kTimeout, kInterrupted, kFailed };
// One wait of at most `ms` milliseconds.
Ready wait_once(Handle handle, Event event, int ms);
// The longest one wait_once may be given: the remaining time where a shutdown from another
// thread wakes a wait in progress, a short slice where the system does not promise it.
std::chrono::milliseconds longest_wait();

// The receive low-water mark set to `bytes`; false where the system has none or refused it.
bool set_receive_low_water(Handle handle, int bytes);

} // namespace ltr::native

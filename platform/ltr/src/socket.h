// One TCP socket to the crate server: non-blocking, every wait bounded by a deadline, so no call
// can hang past the time its caller allows. The loops are written once (socket.cpp) over the
// system's single calls (socket_system.h: socket_posix.cpp, socket_win32.cpp; the build picks
// one); nothing else in the library touches them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "socket_system.h"

namespace ltr {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Connects within `bound`; a refusal comes back at once as LTR_ERROR_CONNECT, silence past
    // the bound as LTR_ERROR_CONNECT_TIMEOUT.
    static std::int32_t connect(std::uint32_t address, std::uint16_t port,
                                std::chrono::milliseconds bound, Socket& out);

    // LTR_OK once every byte is in the kernel, LTR_ERROR_REPLY_TIMEOUT at the deadline,
    // LTR_ERROR_CONNECTION_LOST when the peer went away.
    std::int32_t send_all(std::span<const std::byte> bytes, Deadline deadline);

    // Bytes read (> 0), 0 when the deadline passed first, LTR_ERROR_CONNECTION_LOST on end of
    // stream or a socket error. `wanted`: the bytes the caller needs before it can go on; a wait
    // then sleeps until that many have come (not at every frame of a paced stream) or the
    // deadline, when whatever did come is read. 0 or 1: wake at the first byte.
    long recv_some(std::byte* into, std::size_t capacity, Deadline deadline,
                   std::size_t wanted = 0);

    // Wakes a thread blocked in recv_some/send_all on this socket with end of stream. Safe from
    // any thread while another uses the socket; the descriptor stays valid until destruction.
    void shutdown() noexcept;

    bool valid() const { return fd_ != kNone; }

private:
    using Handle = native::Handle;
    static constexpr Handle kNone = native::kNone;

    explicit Socket(Handle fd) : fd_(fd) {}
    // 1 when `event` came, 0 when the deadline passed first, -1 when the wait failed or the
    // socket was shut down.
    int wait_for(native::Event event, Deadline deadline) const;
    // Sets the receive low-water mark to `wanted` bytes (at least 1) where it differs and the
    // system has one.
    void set_low_water(std::size_t wanted);
    Handle fd_ = kNone;
    // Raised by shutdown(). Not every system promises that a local shutdown wakes a wait in
    // progress, so waits there come in short slices that look at this between them.
    std::atomic<bool> shut_{false};
    // The last read returned less than it had room for: the kernel's queue was empty after it.
    // Only the receiving thread touches it.
    bool drained_ = false;
    // The socket's receive low-water mark as last set (1 where the system has none).
    std::size_t low_water_ = 1;
};

// The IPv4 address HOST names (dotted quad or a name the resolver knows), in host byte order.
std::optional<std::uint32_t> resolve_ipv4(const std::string& host);

} // namespace ltr

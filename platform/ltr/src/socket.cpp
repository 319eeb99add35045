#include "socket.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "ltrapidefine.h"

// The loops of a socket, the same on every system, over the system's single calls
// (socket_system.h).
namespace ltr {
namespace {

// The most one call moves: Winsock counts in int.
constexpr std::size_t kLargestTransfer = INT_MAX;

// A wait's whole milliseconds, rounded up so a short remainder does not spin, and no longer
// than the system's wait may last.
int wait_ms(Deadline deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, native::longest_wait().count()));
}

} // namespace

Socket::~Socket() {
    if (fd_ != kNone) {
        native::close(fd_);
    }
}

Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, kNone)), shut_(other.shut_.exchange(false)),
      drained_(std::exchange(other.drained_, false)),
      low_water_(std::exchange(other.low_water_, 1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ != kNone) {
            native::close(fd_);
        }
        fd_ = std::exchange(other.fd_, kNone);
        shut_.store(other.shut_.exchange(false));
        drained_ = std::exchange(other.drained_, false);
        low_water_ = std::exchange(other.low_water_, 1);
    }
    return *this;
}

std::int32_t Socket::connect(std::uint32_t address, std::uint16_t port,
                             std::chrono::milliseconds bound, Socket& out) {
    if (!native::start()) {
        return LTR_ERROR_CONNECT;
    }
    Socket s(native::open_stream());
    if (!s.valid()) {
        return LTR_ERROR_CONNECT;
    }
    const Deadline deadline = Clock::now() + bound;
    switch (native::start_connect(s.fd_, address, port)) {
    case native::Connecting::kDone:
        break;
    case native::Connecting::kFailed:
        return LTR_ERROR_CONNECT;
    case native::Connecting::kInProgress: {
        const int w = s.wait_for(native::Event::kConnected, deadline);
        if (w == 0) {
            return LTR_ERROR_CONNECT_TIMEOUT;
        }
        if (w < 0 || !native::connected(s.fd_)) {
            return LTR_ERROR_CONNECT;
        }
        break;
    }
    }
    out = std::move(s);
    return LTR_OK;
}

int Socket::wait_for(native::Event event, Deadline deadline) const {
    for (;;) {
        if (shut_.load()) {
            return -1;
        }
        switch (native::wait_once(fd_, event, wait_ms(deadline))) {
        case native::Ready::kReady:
            return 1;
        case native::Ready::kFailed:
            return -1;
        case native::Ready::kInterrupted:
            continue;
        case native::Ready::kTimeout:
            break;
        }
        if (Clock::now() >= deadline) {
            return 0;
        }
    }
}

std::int32_t Socket::send_all(std::span<const std::byte> bytes, Deadline deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (shut_.load()) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        const std::size_t chunk = std::min(bytes.size() - sent, kLargestTransfer);
        const long n = native::send(fd_, bytes.data() + sent, chunk);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n == native::kInterrupted) {
            continue;
        }
        if (n == native::kWouldBlock) {
            const int w = wait_for(native::Event::kWritable, deadline);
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
    const std::size_t room = std::min(capacity, kLargestTransfer);
    // A read that left the queue empty means the stream is caught up (a paced one always is):
    // the next read would find nothing, so wait first. A read that filled the buffer leaves
    // more behind, and trying at once saves the wait.
    bool wait_first = drained_;
    for (;;) {
        if (shut_.load()) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        bool past_deadline = false;
        if (wait_first) {
            set_low_water(wanted);
            const int w = wait_for(native::Event::kReadable, deadline);
            if (w < 0) {
                return LTR_ERROR_CONNECTION_LOST;
            }
            // At the deadline below the low-water mark, what has come is still the caller's.
            if (w == 0 && low_water_ <= 1) {
                return 0;
            }
            past_deadline = w == 0;
        }
        const long n = native::recv(fd_, into, room);
        if (n > 0) {
            drained_ = static_cast<std::size_t>(n) < room;
            return n;
        }
        if (n == 0 || n == native::kFailed) {
            return LTR_ERROR_CONNECTION_LOST;
        }
        if (past_deadline) {
            return 0;
        }
        wait_first = n == native::kWouldBlock;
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
    // Refused (or a system without the mark), it stays where it was and the wait wakes early:
    // slower, still correct.
    if (native::set_receive_low_water(fd_, static_cast<int>(mark))) {
        low_water_ = mark;
    }
}

void Socket::shutdown() noexcept {
    shut_.store(true);
    if (fd_ != kNone) {
        native::shutdown(fd_);
    }
}

} // namespace ltr

#include "socket.h"

#include <utility>

// What a socket owns, the same on every platform; only the close itself is the platform's.
namespace ltr {

Socket::~Socket() {
    if (fd_ != kNone) {
        close_handle(fd_);
    }
}

Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, kNone)), shut_(other.shut_.exchange(false)),
      drained_(std::exchange(other.drained_, false)),
      low_water_(std::exchange(other.low_water_, 1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ != kNone) {
            close_handle(fd_);
        }
        fd_ = std::exchange(other.fd_, kNone);
        shut_.store(other.shut_.exchange(false));
        drained_ = std::exchange(other.drained_, false);
        low_water_ = std::exchange(other.low_water_, 1);
    }
    return *this;
}

} // namespace ltr

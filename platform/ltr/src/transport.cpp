#include "transport.h"

#include <algorithm>
#include <cstring>

#include "ltrapidefine.h"

namespace ltr {
namespace {

constexpr std::size_t kMaxFrame = wire::kHeaderSize + wire::kMaxPayload;
// Room for a pinned frame, a frame being assembled behind it and a generous read.
constexpr std::size_t kBufferSize = 4 * kMaxFrame;
constexpr std::size_t kMinRead = 64 * 1024;

} // namespace

// The input buffer gets its full size here and never grows, so only make_room() moves bytes under
// a view.
Transport::Transport(Socket socket) : socket_(std::move(socket)), in_(kBufferSize) {
    out_.reserve(256);
}

std::int32_t Transport::send(const wire::Envelope& envelope, Deadline deadline) {
    out_.clear();
    wire::encode(envelope, out_);
    return socket_.send_all(out_, deadline);
}

// Must come before the next next_frame(), because compaction does not update last_start_. Skipping
// 4 bytes of a 100-byte payload pins 96; a larger skip than the payload pins nothing.
void Transport::pin_last(std::size_t skip) {
    skip = std::min(skip, last_size_);
    pinned_ = true;
    pin_start_ = last_start_ + wire::kHeaderSize + skip;
    pin_size_ = last_size_ - skip;
}

void Transport::consume_pinned(std::size_t bytes) {
    bytes = std::min(bytes, pin_size_);
    pin_start_ += bytes;
    pin_size_ -= bytes;
}

void Transport::make_room() {
    if (in_.size() - tail_ >= kMinRead) {
        return;
    }
    // Frames between a pinned frame and head_ are consumed; only the pinned frame and the bytes
    // not yet framed move to the front, so the free space never shrinks below kMinRead.
    std::size_t front = 0;
    // The pinned bytes lie before head_, so moving them first cannot overwrite unframed ones. With
    // 100 pinned bytes, head_ 9000 and tail_ 9300, the result is head_ 100 and tail_ 400.
    if (pinned_) {
        std::memmove(in_.data(), in_.data() + pin_start_, pin_size_);
        pin_start_ = 0;
        front = pin_size_;
    }
    std::memmove(in_.data() + front, in_.data() + head_, tail_ - head_);
    tail_ = front + (tail_ - head_);
    head_ = front;
}

std::int32_t Transport::next_frame(Frame& frame, Deadline deadline, std::size_t wanted) {
    for (;;) {
        const std::size_t avail = tail_ - head_;
        // At least the rest of the frame begun, else what the caller still wants beyond the
        // bytes already here (their headers uncounted: a wait may end a frame early).
        std::size_t missing = wanted > avail ? wanted - avail : 1;
        if (avail >= wire::kHeaderSize) {
            auto header = wire::decode_header({in_.data() + head_, avail});
            if (!wire::ok(header)) {
                decode_error_ = wire::error_name(std::get<wire::DecodeError>(header));
                return LTR_ERROR_PROTOCOL;
            }
            const auto& h = std::get<wire::FrameHeader>(header);
            if (avail - wire::kHeaderSize >= h.payload_size) {
                frame.header = h;
                frame.payload = {in_.data() + head_ + wire::kHeaderSize, h.payload_size};
                last_start_ = head_;
                last_size_ = h.payload_size;
                head_ += wire::kHeaderSize + h.payload_size;
                return kFrame;
            }
            missing = std::max(missing, wire::kHeaderSize + h.payload_size - avail);
        }
        make_room();
        const long n = socket_.recv_some(in_.data() + tail_, in_.size() - tail_, deadline, missing);
        if (n == 0) {
            return kTimeout;
        }
        if (n < 0) {
            return static_cast<std::int32_t>(n);
        }
        tail_ += static_cast<std::size_t>(n);
    }
}

} // namespace ltr

// Frames over one socket. Received bytes land straight in one buffer allocated once per
// connection, and frames are handed out as views into it, so the data path copies a word only
// once, from this buffer into the caller's arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "socket.h"
#include "wire/codec.h"

namespace ltr {

class Transport {
public:
    struct Frame {
        wire::FrameHeader header;
        std::span<const std::byte> payload; // valid until the next call of next_frame()
    };

    enum : std::int32_t { kFrame = 0, kTimeout = 1 };

    explicit Transport(Socket socket);

    std::int32_t send(const wire::Envelope& envelope, Deadline deadline);

    // kFrame with `frame` filled, kTimeout, or a negative status (LTR_ERROR_PROTOCOL for bytes
    // that do not frame, LTR_ERROR_CONNECTION_LOST). After a negative status the stream is out
    // of step and must not be read again. `wanted`: the payload bytes the caller still needs
    // (the words of a receive), so that a wait for more sleeps until they can all be there.
    std::int32_t next_frame(Frame& frame, Deadline deadline, std::size_t wanted = 0);

    // Keeps the payload of the frame last returned valid from byte `skip` on across later
    // next_frame() calls (moved, not dropped, when the buffer is compacted) until unpin().
    // consume_pinned() lets go of its first bytes, which compaction then no longer moves.
    void pin_last(std::size_t skip);
    void unpin() { pinned_ = false; }
    std::span<const std::byte> pinned() const { return {in_.data() + pin_start_, pin_size_}; }
    void consume_pinned(std::size_t bytes);

    const char* last_decode_error() const { return decode_error_; }
    void shutdown() noexcept { socket_.shutdown(); }

private:
    void make_room();

    Socket socket_;
    std::vector<std::byte> out_;
    std::vector<std::byte> in_;
    std::size_t head_ = 0; // first byte not yet handed out as a frame
    std::size_t tail_ = 0; // end of the received bytes
    std::size_t last_start_ = 0;
    std::size_t last_size_ = 0;
    bool pinned_ = false;
    std::size_t pin_start_ = 0;
    std::size_t pin_size_ = 0;
    const char* decode_error_ = "";
};

} // namespace ltr

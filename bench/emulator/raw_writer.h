// What the raw loopback writers the emulator is compared with send: Data frames of ready-made
// pairs, only the header renumbered, with blocking sends. The least a producer of these bytes
// can spend.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wire/codec.h"

namespace bench {

// A frame of the largest size with its pairs made once.
inline std::vector<std::byte> ReadyMadeDataFrame() {
    std::vector<std::byte> frame(wire::kDataFrameOverhead +
                                 std::size_t{wire::kMaxDataWordsPerFrame} * wire::kDataWordSize);
    const auto pairs = wire::encode_data_header(0, 0, wire::kMaxDataWordsPerFrame, frame);
    for (std::size_t i = 0; i < wire::kMaxDataWordsPerFrame; ++i) {
        wire::put_data_pair(pairs.data() + i * wire::kDataWordSize,
                            0xA0000000u | static_cast<std::uint32_t>(i), 0);
    }
    return frame;
}

// Sends the first `count` words of `frame` (from ReadyMadeDataFrame()) as frame `sequence`
// starting at word `first`; false once the other end is gone.
inline bool SendDataFrame(int fd, std::vector<std::byte>& frame, std::uint32_t sequence,
                          std::uint64_t first, std::uint32_t count) {
    wire::encode_data_header(sequence, first, count, frame);
    const std::size_t size = wire::kDataFrameOverhead + std::size_t{count} * wire::kDataWordSize;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::send(fd, frame.data() + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace bench

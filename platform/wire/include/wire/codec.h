// Encoding and decoding of protocol frames. Pure functions over byte buffers, no I/O, so every
// path can be tested and fuzzed byte by byte. Decoding never reads past the span it is given and
// never trusts a length or count from the peer before checking it against kMaxPayload and
// against the bytes actually present.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "wire/messages.h"

namespace wire {

enum class DecodeError {
    Truncated = 1, // fewer bytes than the header or the payload needs
    Oversized,     // payload length above kMaxPayload
    UnknownType,   // message type this version does not know
    BadFlags,      // flags other than 0
    BadLength,     // payload length does not match what the type requires
    BadValue,      // a count, enum or field outside its allowed range
};

const char* error_name(DecodeError error);

struct FrameHeader {
    std::uint32_t payload_size = 0;
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::uint32_t request_id = 0;
};

template <typename T>
using Result = std::variant<T, DecodeError>;

template <typename T>
bool ok(const Result<T>& r) {
    return std::holds_alternative<T>(r);
}

// Appends one complete frame to `out`.
void encode(const Envelope& envelope, std::vector<std::byte>& out);
std::vector<std::byte> encode(const Envelope& envelope);

// Encodes a Data frame straight from word arrays, without building a Data message first; the
// emulator's hot path. count must not exceed kMaxDataWordsPerFrame.
void encode_data(std::uint32_t sequence, std::uint64_t first_word, const std::uint32_t* words,
                 const std::uint32_t* marks, std::uint32_t count, std::vector<std::byte>& out);

// The same frame written in place, for a producer that fills the pairs itself without arrays in
// between: writes the frame header and the payload's fixed part (kDataFrameOverhead bytes) at
// the start of `frame` and returns the room that follows for the count pairs, which the caller
// fills with put_data_pair (or put_data_word and put_data_mark); the first kDataFrameOverhead +
// count x kDataWordSize bytes of `frame` are then the frame. Empty (nothing written) when count
// exceeds kMaxDataWordsPerFrame or `frame` is too small.
inline constexpr std::size_t kDataFrameOverhead = kHeaderSize + kDataHeaderSize;
std::span<std::byte> encode_data_header(std::uint32_t sequence, std::uint64_t first_word,
                                        std::uint32_t count, std::span<std::byte> frame);

// Pair i of a Data payload starts i * kDataWordSize bytes into the pairs: its data word, then its
// mark word, each little-endian.
inline void put_data_word(std::byte* pair, std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap32(word);
    }
    std::memcpy(pair, &word, sizeof word);
}
inline void put_data_mark(std::byte* pair, std::uint32_t mark) {
    if constexpr (std::endian::native == std::endian::big) {
        mark = __builtin_bswap32(mark);
    }
    std::memcpy(pair + sizeof mark, &mark, sizeof mark);
}
inline void put_data_pair(std::byte* pair, std::uint32_t word, std::uint32_t mark) {
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t both = (std::uint64_t{mark} << 32) | word; // one store
        std::memcpy(pair, &both, sizeof both);
    } else {
        put_data_word(pair, word);
        put_data_mark(pair, mark);
    }
}

// Reads a header from the first kHeaderSize bytes. Checks size bound and flags, not the type.
Result<FrameHeader> decode_header(std::span<const std::byte> bytes);

// Decodes one complete frame (header + payload, exactly, nothing behind it).
Result<Envelope> decode(std::span<const std::byte> frame);

// Decodes a payload whose header has been read already.
Result<Message> decode_payload(const FrameHeader& header, std::span<const std::byte> payload);

// Zero-copy view of a Data payload for the client's receive path.
struct DataView {
    std::uint32_t sequence = 0;
    std::uint64_t first_word = 0;
    std::uint32_t count = 0;
    std::span<const std::byte> words; // count * kDataWordSize bytes: (data, mark) pairs

    std::uint32_t word(std::size_t i) const;
    std::uint32_t mark(std::size_t i) const;
    // Copies words [from, from + n) into data and marks (marks may be null).
    void copy(std::size_t from, std::size_t n, std::uint32_t* data, std::uint32_t* marks) const;
};

Result<DataView> decode_data_view(const FrameHeader& header, std::span<const std::byte> payload);

// Splits a byte stream into frames. Feed it what the socket delivered; take frames while
// next() returns one. After an error the stream is unusable (the peer is out of step) and the
// connection should be closed.
class FrameAssembler {
public:
    struct Frame {
        FrameHeader header;
        std::span<const std::byte> payload; // valid until the next call of feed() or next()
    };

    void feed(std::span<const std::byte> bytes);
    // The frame, nothing when more bytes are needed, or the error that broke the stream.
    Result<std::optional<Frame>> next();
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<std::byte> buffer_;
    std::size_t start_ = 0;
    std::optional<DecodeError> broken_;
};

} // namespace wire

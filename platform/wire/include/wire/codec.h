// Encoding and decoding of protocol frames. Pure functions over byte buffers, no I/O, so every
// path can be tested and fuzzed byte by byte. Decoding never reads past the span it is given and
// never trusts a length or count from the peer before checking it against kMaxPayload and
// against the bytes actually present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "wire/messages.h"

namespace wire {

enum class DecodeError {
    Truncated = 1,     // fewer bytes than the header or the payload needs
    Oversized,         // payload length above kMaxPayload
    UnknownType,       // message type this version does not know
    BadFlags,          // flags other than 0
    BadLength,         // payload length does not match what the type requires
    BadValue,          // a count, enum or field outside its allowed range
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

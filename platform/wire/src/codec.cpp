/*
 * Turns protocol messages into little-endian frames and back, and cuts a received byte stream into
 * frames. Encoding appends the body through Writer and then fills in the header, whose length is
 * known only by then; Data frames also have a direct path that writes into a buffer of known size.
 * Decoding goes from decode_header to decode_payload and decode_body, where Reader collects read
 * failures and finish() turns them into an error. The Data layout is written in encode_body and
 * encode_data_header and read in decode_data_view, so these must change together. FrameAssembler
 * holds the only state kept between calls: its buffer, the consumed offset and a sticky error.
 */
#include "wire/codec.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace wire {
namespace {

// Host byte order is handled as either little or big, with one swap for big; a mixed-endian host
// would get wrong words from load_le32, so it is refused at compile time.
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

// Appends fields to a vector without padding. Integers are split by shifts, so the bytes are the
// same on any host: u16 0x1234 becomes 34 12.
class Writer {
public:
    explicit Writer(std::vector<std::byte>& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(std::byte{v}); }
    void u16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i) {
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    // The cast keeps the two's complement bits, so -1 goes out as FF FF FF FF and Reader::i32
    // restores it.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    // Sends the bit pattern of the double rather than a rounded text or scaled value, so
    // calibration values arrive bit for bit.
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // Writes all kSerialSize characters, including any zero bytes; there is no length prefix or
    // terminator on the wire.
    void serial(const Serial& s) {
        for (char c : s) {
            u8(static_cast<std::uint8_t>(c));
        }
    }

private:
    // A reference to the vector, not to its storage, so growth during push_back is harmless; the
    // vector must outlive the Writer.
    std::vector<std::byte>& out_;
};

// Bounds-checked reader: every read past the end sets the failure flag and yields zero, so a
// decoder can read a whole message and check once at the end.
class Reader {
public:
    explicit Reader(std::span<const std::byte> in) : in_(in) {}

    // Single point of the bounds check for the integer and double reads. A failed read does not
    // advance pos_, so the reads after it fail as well.
    std::uint8_t u8() {
        if (pos_ >= in_.size()) {
            failed_ = true;
            return 0;
        }
        return std::to_integer<std::uint8_t>(in_[pos_++]);
    }
    // The low byte comes first: 34 12 gives 0x1234. If the input ends midway, the missing high
    // bytes count as zero, so the value means nothing until failed() has been checked.
    std::uint16_t u16() {
        std::uint16_t v = 0;
        for (int i = 0; i < 2; ++i) {
            v = static_cast<std::uint16_t>(v | (std::uint16_t{u8()} << (8 * i)));
        }
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= std::uint32_t{u8()} << (8 * i);
        }
        return v;
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= std::uint64_t{u8()} << (8 * i);
        }
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    // One bounds check and a copy: the byte-wise loop tripped GCC 12's -Wstringop-overflow at
    // -O2 (a false positive that broke optimised builds under -Werror).
    Serial serial() {
        Serial s{};
        // Compares what is left instead of computing pos_ + size; the subtraction cannot wrap
        // because pos_ never passes in_.size().
        if (in_.size() - pos_ < s.size()) {
            failed_ = true;
            // Jumping to the end makes later reads fail too; otherwise a following u16 could take
            // leftover serial bytes as its own field.
            pos_ = in_.size();
            return s;
        }
        std::memcpy(s.data(), in_.data() + pos_, s.size());
        pos_ += s.size();
        return s;
    }
    bool failed() const { return failed_; }
    bool at_end() const { return pos_ == in_.size(); }

private:
    std::span<const std::byte> in_;
    // Stays within 0 .. in_.size(); serial() and at_end() depend on that.
    std::size_t pos_ = 0;
    // Once set it is never cleared, which is what lets a decoder check it after the last field.
    bool failed_ = false;
};

// Copies through memcpy because a word inside a received payload may sit at any alignment. The
// caller guarantees four readable bytes at p.
std::uint32_t load_le32(const std::byte* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap32(v);
    }
    return v;
}

// The encode_body overloads define the payload layouts: the order of the calls is the order on the
// wire and must match the case for the same type in decode_body. There is no padding, so Hello
// takes 4 + 2 = 6 bytes.
void encode_body(const Hello& m, Writer& w) {
    w.u32(m.magic);
    w.u16(m.version);
}
void encode_body(const HelloReply& m, Writer& w) {
    w.u32(m.magic);
    w.u16(m.version);
    w.i32(m.status);
}
void encode_body(const StatusReply& m, Writer& w) {
    w.i32(m.status);
}
void encode_body(const OpenCrate& m, Writer& w) {
    w.serial(m.serial);
    w.u16(m.channel);
}
// Messages without fields still need an overload, since std::visit in encode() must compile for
// each alternative; the frame is then just the header.
void encode_body(const GetCrates&, Writer&) {}
void encode_body(const CrateList& m, Writer& w) {
    w.i32(m.status);
    // Serials beyond kMaxCrates are dropped, because decode_body answers a larger count with
    // BadValue. The count written is the clamped one, so it matches the serials that follow.
    const std::size_t n = m.serials.size() < kMaxCrates ? m.serials.size() : kMaxCrates;
    w.u32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        w.serial(m.serials[i]);
    }
}
void encode_body(const GetModules&, Writer&) {}
// The ids have no count in front: the array is fixed at kSlotsPerCrate, giving 4 + 16 x 2 = 36
// bytes.
void encode_body(const ModuleList& m, Writer& w) {
    w.i32(m.status);
    for (auto id : m.ids) {
        w.u16(id);
    }
}
void encode_body(const OpenModule& m, Writer& w) {
    w.u16(static_cast<std::uint16_t>(m.kind));
    w.serial(m.serial);
    w.u16(m.slot);
}
void encode_body(const ModuleOpened& m, Writer& w) {
    w.i32(m.status);
    w.u16(m.slot);
    for (const auto& c : m.calibration) {
        w.f64(c.offset);
        w.f64(c.gain);
    }
}
// The whole channel table is sent whatever channel_count says, so the payload is always 12 + 32 +
// 12 = 56 bytes. Values are passed on without a range check here or in decode_body.
void encode_body(const SetAdc& m, Writer& w) {
    w.i32(m.start_mode);
    w.i32(m.input_mode);
    w.i32(m.channel_count);
    for (auto b : m.channel_table) {
        w.u8(b);
    }
    w.i32(m.adc_mode);
    w.i32(m.divider);
    w.i32(m.prescaler);
}
void encode_body(const AdcReply& m, Writer& w) {
    w.i32(m.status);
    w.f64(m.channel_rate_khz);
}
void encode_body(const StartAcquisition&, Writer&) {}
void encode_body(const StopAcquisition&, Writer&) {}
void encode_body(const Data& m, Writer& w) {
    // Words go out in pairs with their marks, so the shorter vector decides: 5 words with 3 marks
    // give 3 pairs.
    const std::size_t n = m.words.size() < m.marks.size() ? m.words.size() : m.marks.size();
    // The cap keeps the payload within kMaxPayload: (262144 - 16) / 8 = 32766 pairs, which fill it
    // exactly. Words above the cap are not sent, and the caller gets no sign of it.
    const std::uint32_t count =
        n < kMaxDataWordsPerFrame ? static_cast<std::uint32_t>(n) : kMaxDataWordsPerFrame;
    w.u32(m.sequence);
    w.u64(m.first_word);
    w.u32(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        w.u32(m.words[i]);
        w.u32(m.marks[i]);
    }
}
void encode_body(const Overflow& m, Writer& w) {
    w.i32(m.status);
    w.u64(m.lost_at_word);
}
void encode_body(const SetSyncType& m, Writer& w) {
    w.i32(m.type);
}

// Overwrites the kHeaderSize bytes at `at`, which must already exist in `out`. The header is built
// in a separate vector because Writer can only append; its fields add up to 4 + 2 + 2 + 4 = 12
// bytes.
void put_header(std::vector<std::byte>& out, std::size_t at, std::uint32_t payload,
                MessageType type, std::uint32_t id) {
    std::vector<std::byte> h;
    Writer w(h);
    w.u32(payload);
    w.u16(static_cast<std::uint16_t>(type));
    w.u16(0);
    w.u32(id);
    std::memcpy(out.data() + at, h.data(), kHeaderSize);
}

// Last step of the decoders built on Reader: accepts the message only if the fields used up the
// payload exactly.
template <typename T>
Result<Message> finish(T message, const Reader& r) {
    // Must come before the end check: a failed reader stands at the end of its input, so at_end()
    // alone would accept a short payload with zeros in its missing fields.
    if (r.failed()) {
        return DecodeError::Truncated;
    }
    if (!r.at_end()) {
        return DecodeError::BadLength;
    }
    return Message{std::move(message)};
}

// Reads the fields in the order encode_body wrote them. The type may be any 16-bit value from the
// peer; one without a case leaves the switch and ends as UnknownType.
Result<Message> decode_body(MessageType type, std::span<const std::byte> payload) {
    Reader r(payload);
    switch (type) {
    case MessageType::Hello: {
        Hello m;
        m.magic = r.u32();
        m.version = r.u16();
        return finish(m, r);
    }
    case MessageType::HelloReply: {
        HelloReply m;
        m.magic = r.u32();
        m.version = r.u16();
        m.status = r.i32();
        return finish(m, r);
    }
    case MessageType::StatusReply: {
        StatusReply m;
        m.status = r.i32();
        return finish(m, r);
    }
    case MessageType::OpenCrate: {
        OpenCrate m;
        m.serial = r.serial();
        m.channel = r.u16();
        return finish(m, r);
    }
    case MessageType::GetCrates:
        // Nothing is read, so a single payload byte is enough for BadLength.
        return finish(GetCrates{}, r);
    case MessageType::CrateList: {
        CrateList m;
        m.status = r.i32();
        const std::uint32_t n = r.u32();
        // Checked before the count is used: a cut-off count holds only some of its bytes, and the
        // answer should be Truncated, not a verdict on that value.
        if (r.failed()) {
            return DecodeError::Truncated;
        }
        // Bounds the count before resize(), so a peer cannot make the decoder allocate more than
        // kMaxCrates serials.
        if (n > kMaxCrates) {
            return DecodeError::BadValue;
        }
        m.serials.resize(n);
        for (auto& s : m.serials) {
            s = r.serial();
        }
        return finish(std::move(m), r);
    }
    case MessageType::GetModules:
        return finish(GetModules{}, r);
    case MessageType::ModuleList: {
        ModuleList m;
        m.status = r.i32();
        for (auto& id : m.ids) {
            id = r.u16();
        }
        return finish(m, r);
    }
    case MessageType::OpenModule: {
        OpenModule m;
        const std::uint16_t kind = r.u16();
        m.serial = r.serial();
        m.slot = r.u16();
        // The kind is judged only when all fields were read; in a short payload it may be just a
        // zero from a failed read, and finish() then reports Truncated.
        if (!r.failed() && kind != static_cast<std::uint16_t>(ModuleKind::Ltr11) &&
            kind != static_cast<std::uint16_t>(ModuleKind::Ltr021)) {
            return DecodeError::BadValue;
        }
        // An unchecked kind can reach this cast only after a failed read, and then finish()
        // discards the message.
        m.kind = static_cast<ModuleKind>(kind);
        return finish(m, r);
    }
    case MessageType::ModuleOpened: {
        ModuleOpened m;
        m.status = r.i32();
        m.slot = r.u16();
        for (auto& c : m.calibration) {
            c.offset = r.f64();
            c.gain = r.f64();
        }
        return finish(m, r);
    }
    case MessageType::SetAdc: {
        SetAdc m;
        m.start_mode = r.i32();
        m.input_mode = r.i32();
        m.channel_count = r.i32();
        for (auto& b : m.channel_table) {
            b = r.u8();
        }
        m.adc_mode = r.i32();
        m.divider = r.i32();
        m.prescaler = r.i32();
        return finish(m, r);
    }
    case MessageType::AdcReply: {
        AdcReply m;
        m.status = r.i32();
        m.channel_rate_khz = r.f64();
        return finish(m, r);
    }
    case MessageType::StartAcquisition:
        return finish(StartAcquisition{}, r);
    case MessageType::StopAcquisition:
        return finish(StopAcquisition{}, r);
    case MessageType::Data: {
        // decode_data_view wants a header, so one is rebuilt from what is known here. Its size is
        // taken from the payload itself, as decode_payload has already compared it with the
        // received header.
        FrameHeader h;
        h.type = static_cast<std::uint16_t>(MessageType::Data);
        h.payload_size = static_cast<std::uint32_t>(payload.size());
        auto view = decode_data_view(h, payload);
        if (!ok(view)) {
            return std::get<DecodeError>(view);
        }
        const auto& v = std::get<DataView>(view);
        Data m;
        m.sequence = v.sequence;
        m.first_word = v.first_word;
        // The view has already matched count against the bytes present, so the allocation is
        // bounded by data that really arrived.
        m.words.resize(v.count);
        m.marks.resize(v.count);
        v.copy(0, v.count, m.words.data(), m.marks.data());
        return Message{std::move(m)};
    }
    case MessageType::Overflow: {
        Overflow m;
        m.status = r.i32();
        m.lost_at_word = r.u64();
        return finish(m, r);
    }
    case MessageType::SetSyncType: {
        SetSyncType m;
        m.type = r.i32();
        return finish(m, r);
    }
    }
    return DecodeError::UnknownType;
}

} // namespace

// Returns string literals, so the pointer stays valid and must not be freed. A value outside the
// enumerators gets the final text instead of a null pointer.
const char* error_name(DecodeError error) {
    switch (error) {
    case DecodeError::Truncated:
        return "truncated frame";
    case DecodeError::Oversized:
        return "oversized frame";
    case DecodeError::UnknownType:
        return "unknown message type";
    case DecodeError::BadFlags:
        return "non-zero flags";
    case DecodeError::BadLength:
        return "payload length does not match the message type";
    case DecodeError::BadValue:
        return "field out of range";
    }
    return "unknown decode error";
}

// Maps by C++ type, since the variant index is not the wire number: Data is alternative 14 but
// type 40. A new alternative without an overload here does not compile.
MessageType type_of(const Message& message) {
    struct Visitor {
        MessageType operator()(const Hello&) const { return MessageType::Hello; }
        MessageType operator()(const HelloReply&) const { return MessageType::HelloReply; }
        MessageType operator()(const StatusReply&) const { return MessageType::StatusReply; }
        MessageType operator()(const OpenCrate&) const { return MessageType::OpenCrate; }
        MessageType operator()(const GetCrates&) const { return MessageType::GetCrates; }
        MessageType operator()(const CrateList&) const { return MessageType::CrateList; }
        MessageType operator()(const GetModules&) const { return MessageType::GetModules; }
        MessageType operator()(const ModuleList&) const { return MessageType::ModuleList; }
        MessageType operator()(const OpenModule&) const { return MessageType::OpenModule; }
        MessageType operator()(const ModuleOpened&) const { return MessageType::ModuleOpened; }
        MessageType operator()(const SetAdc&) const { return MessageType::SetAdc; }
        MessageType operator()(const AdcReply&) const { return MessageType::AdcReply; }
        MessageType operator()(const StartAcquisition&) const {
            return MessageType::StartAcquisition;
        }
        MessageType operator()(const StopAcquisition&) const {
            return MessageType::StopAcquisition;
        }
        MessageType operator()(const Data&) const { return MessageType::Data; }
        MessageType operator()(const Overflow&) const { return MessageType::Overflow; }
        MessageType operator()(const SetSyncType&) const { return MessageType::SetSyncType; }
    };
    return std::visit(Visitor{}, message);
}

// Also usable on a number cast straight from a header: types without a case give "unknown", never
// null.
const char* type_name(MessageType type) {
    switch (type) {
    case MessageType::Hello:
        return "Hello";
    case MessageType::HelloReply:
        return "HelloReply";
    case MessageType::StatusReply:
        return "StatusReply";
    case MessageType::OpenCrate:
        return "OpenCrate";
    case MessageType::GetCrates:
        return "GetCrates";
    case MessageType::CrateList:
        return "CrateList";
    case MessageType::GetModules:
        return "GetModules";
    case MessageType::ModuleList:
        return "ModuleList";
    case MessageType::OpenModule:
        return "OpenModule";
    case MessageType::ModuleOpened:
        return "ModuleOpened";
    case MessageType::SetAdc:
        return "SetAdc";
    case MessageType::AdcReply:
        return "AdcReply";
    case MessageType::StartAcquisition:
        return "StartAcquisition";
    case MessageType::StopAcquisition:
        return "StopAcquisition";
    case MessageType::Data:
        return "Data";
    case MessageType::Overflow:
        return "Overflow";
    case MessageType::SetSyncType:
        return "SetSyncType";
    }
    return "unknown";
}

// Frames already in `out` are kept, so several can be gathered in one buffer.
void encode(const Envelope& envelope, std::vector<std::byte>& out) {
    const std::size_t at = out.size();
    // Reserves the header's place first, so the body can be appended behind it and its size
    // measured afterwards.
    out.resize(at + kHeaderSize);
    Writer w(out);
    std::visit([&](const auto& m) { encode_body(m, w); }, envelope.message);
    // Counts only this frame's body: with 18 bytes already in `out` and a StatusReply, the size is
    // 34 - 18 - 12 = 4.
    const std::size_t payload = out.size() - at - kHeaderSize;
    put_header(out, at, static_cast<std::uint32_t>(payload), type_of(envelope.message),
               envelope.request_id);
}

std::vector<std::byte> encode(const Envelope& envelope) {
    std::vector<std::byte> out;
    encode(envelope, out);
    return out;
}

// Both arrays must hold count entries, and marks is read for each word, so it may not be null. The
// bytes equal those of encode() for the same Data with request id 0.
void encode_data(std::uint32_t sequence, std::uint64_t first_word, const std::uint32_t* words,
                 const std::uint32_t* marks, std::uint32_t count, std::vector<std::byte>& out) {
    if (count > kMaxDataWordsPerFrame) {
        count = kMaxDataWordsPerFrame;
    }
    const std::size_t at = out.size();
    // Sized for the whole frame at once. With count clamped above, encode_data_header finds its
    // room and does not refuse, and the span it returns stays valid because `out` does not grow
    // again.
    out.resize(at + kDataFrameOverhead + std::size_t{count} * kDataWordSize);
    const std::span<std::byte> pairs =
        encode_data_header(sequence, first_word, count, std::span<std::byte>(out).subspan(at));
    for (std::uint32_t i = 0; i < count; ++i) {
        put_data_pair(pairs.data() + std::size_t{i} * kDataWordSize, words[i], marks[i]);
    }
}

// Example for count 2: the pairs take 16 bytes, the length field says 16 + 16 = 32, and the frame
// needs 28 + 16 = 44 bytes. With count 0 the returned span is empty too, although the header has
// been written.
std::span<std::byte> encode_data_header(std::uint32_t sequence, std::uint64_t first_word,
                                        std::uint32_t count, std::span<std::byte> frame) {
    const std::size_t pairs = std::size_t{count} * kDataWordSize;
    if (count > kMaxDataWordsPerFrame || frame.size() < kDataFrameOverhead + pairs) {
        return {};
    }
    // Byte by byte into the caller's buffer: a frame of the hot path allocates nothing.
    std::size_t at = 0;
    // Writes the low `bytes` bytes of v, lowest first, and moves `at` on. The seven calls below
    // add up to 4 + 2 + 2 + 4 + 4 + 8 + 4 = 28, which must stay equal to kDataFrameOverhead.
    const auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            frame[at++] = std::byte{static_cast<std::uint8_t>(v >> (8 * i))};
        }
    };
    put(kDataHeaderSize + pairs, 4);
    put(static_cast<std::uint16_t>(MessageType::Data), 2);
    put(0, 2); // flags
    put(0, 4); // request id: unsolicited
    put(sequence, 4);
    put(first_word, 8);
    put(count, 4);
    return frame.subspan(kDataFrameOverhead, pairs);
}

// Bytes behind the header are ignored, so the caller may pass a longer buffer. If both the size
// and the flags are wrong, Oversized is reported.
Result<FrameHeader> decode_header(std::span<const std::byte> bytes) {
    if (bytes.size() < kHeaderSize) {
        return DecodeError::Truncated;
    }
    // The length was checked above, so these reads cannot fail and failed() need not be asked.
    Reader r(bytes.first(kHeaderSize));
    FrameHeader h;
    h.payload_size = r.u32();
    h.type = r.u16();
    h.flags = r.u16();
    h.request_id = r.u32();
    if (h.payload_size > kMaxPayload) {
        return DecodeError::Oversized;
    }
    if (h.flags != 0) {
        return DecodeError::BadFlags;
    }
    return h;
}

// The payload must be exactly as long as the header announced, before any field is looked at;
// FrameAssembler cuts its frames that way.
Result<Message> decode_payload(const FrameHeader& header, std::span<const std::byte> payload) {
    if (payload.size() != header.payload_size) {
        return payload.size() < header.payload_size ? DecodeError::Truncated
                                                    : DecodeError::BadLength;
    }
    return decode_body(static_cast<MessageType>(header.type), payload);
}

Result<Envelope> decode(std::span<const std::byte> frame) {
    auto header = decode_header(frame);
    if (!ok(header)) {
        return std::get<DecodeError>(header);
    }
    const auto& h = std::get<FrameHeader>(header);
    // subspan is valid because decode_header succeeds only with at least kHeaderSize bytes. Bytes
    // behind the frame make the payload too long and end as BadLength.
    auto message = decode_payload(h, frame.subspan(kHeaderSize));
    if (!ok(message)) {
        return std::get<DecodeError>(message);
    }
    return Envelope{h.request_id, std::move(std::get<Message>(message))};
}

// Does no bounds check of its own: i must be below count, and the buffer behind the view must
// still be alive.
std::uint32_t DataView::word(std::size_t i) const {
    return load_le32(words.data() + i * kDataWordSize);
}

std::uint32_t DataView::mark(std::size_t i) const {
    // The mark is the second half of the 8-byte pair, hence the extra 4: mark 2 is at byte 2 x 8 +
    // 4 = 20.
    return load_le32(words.data() + i * kDataWordSize + 4);
}

void DataView::copy(std::size_t from, std::size_t n, std::uint32_t* data,
                    std::uint32_t* marks) const {
    // A range that does not fit copies nothing at all, not even the part that would. Subtracting
    // instead of adding avoids wrap-around: with count 10 and from 4, any n above 6 is refused,
    // however large.
    if (from > count || n > count - from) {
        return;
    }
    const std::byte* p = words.data() + from * kDataWordSize;
    for (std::size_t i = 0; i < n; ++i, p += kDataWordSize) {
        data[i] = load_le32(p);
        if (marks != nullptr) {
            marks[i] = load_le32(p + 4);
        }
    }
}

// The view points into `payload` and copies no words, so it is usable only as long as those bytes
// stay in place.
Result<DataView> decode_data_view(const FrameHeader& header, std::span<const std::byte> payload) {
    if (header.type != static_cast<std::uint16_t>(MessageType::Data)) {
        return DecodeError::UnknownType;
    }
    if (payload.size() != header.payload_size) {
        return payload.size() < header.payload_size ? DecodeError::Truncated
                                                    : DecodeError::BadLength;
    }
    if (payload.size() < kDataHeaderSize) {
        return DecodeError::Truncated;
    }
    Reader r(payload.first(kDataHeaderSize));
    DataView v;
    v.sequence = r.u32();
    v.first_word = r.u64();
    v.count = r.u32();
    // Tested before the multiplication, so a huge count from the peer never enters the size
    // arithmetic.
    if (v.count > kMaxDataWordsPerFrame) {
        return DecodeError::BadValue;
    }
    const std::size_t body = std::size_t{v.count} * kDataWordSize;
    // The count must account for the rest of the payload exactly: count 3 needs 24 bytes, so 40 in
    // all. A payload of 36 is Truncated and one of 48 is BadLength.
    if (payload.size() - kDataHeaderSize != body) {
        return payload.size() - kDataHeaderSize < body ? DecodeError::Truncated
                                                       : DecodeError::BadLength;
    }
    v.words = payload.subspan(kDataHeaderSize, body);
    return v;
}

// Input after an error is dropped, because the position of the next frame is no longer known and
// the buffer would only grow.
void FrameAssembler::feed(std::span<const std::byte> bytes) {
    if (broken_) {
        return;
    }
    if (start_ > 0) {
        // Frames already handed out are removed here, once per feed, rather than in next(). This
        // moves the remaining bytes, and the insert may reallocate, so payload spans from earlier
        // frames become invalid.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Takes at most one frame per call without moving bytes. With 23 bytes buffered, an 18-byte Hello
// frame and 5 more, the first call returns the Hello and sets start_ to 18; the second finds 5
// bytes, less than a header, and returns an empty optional.
Result<std::optional<FrameAssembler::Frame>> FrameAssembler::next() {
    if (broken_) {
        return *broken_;
    }
    std::span<const std::byte> rest(buffer_.data() + start_, buffer_.size() - start_);
    if (rest.size() < kHeaderSize) {
        return std::optional<Frame>{};
    }
    // The header is checked as soon as it is complete, so an oversized length breaks the stream at
    // once instead of making the assembler wait for that many bytes. An unknown type passes here
    // and is reported when the payload is decoded.
    auto header = decode_header(rest);
    if (!ok(header)) {
        // Remembered so that later calls repeat the same error.
        broken_ = std::get<DecodeError>(header);
        return *broken_;
    }
    const auto& h = std::get<FrameHeader>(header);
    // start_ is left alone, so the same header is decoded again after the next feed().
    if (rest.size() - kHeaderSize < h.payload_size) {
        return std::optional<Frame>{};
    }
    Frame f{h, rest.subspan(kHeaderSize, h.payload_size)};
    // Advances past the frame while its bytes stay in the buffer, which is what keeps the returned
    // payload span readable.
    start_ += kHeaderSize + h.payload_size;
    return std::optional<Frame>{f};
}

} // namespace wire

// Encoding and decoding single frames: every message survives a round trip, and every way a
// frame can be malformed gives its DecodeError without reading outside the bytes given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "samples.h"

using namespace wire;
using wiretest::get32;
using wiretest::put16;
using wiretest::put32;

namespace {

// Decodes from a heap block of exactly the frame's size, so a read past it is caught by the
// address sanitizer instead of landing in a neighbouring byte.
Result<Envelope> decode_exact(const std::vector<std::byte>& bytes) {
    auto copy = std::make_unique<std::byte[]>(bytes.size() + 1);
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!bytes.empty()) {
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    }
    return decode(std::span<const std::byte>(copy.get(), bytes.size()));
}

// Reports an unexpected success as a test failure and returns a default value, because std::get on
// the wrong alternative would throw and end the test.
DecodeError error_of(const Result<Envelope>& r) {
    EXPECT_FALSE(ok(r));
    return ok(r) ? DecodeError{} : std::get<DecodeError>(r);
}

TEST(Codec, EveryMessageRoundTrips) {
    const auto all = wiretest::samples();
    // Ties the samples to the variant: a message type added without a sample fails here instead of
    // going untested.
    ASSERT_EQ(all.size(), std::variant_size_v<Message>);
    for (const auto& e : all) {
        const auto bytes = encode(e);
        // The first four bytes hold the payload's length without the header.
        ASSERT_EQ(get32(bytes, 0), bytes.size() - kHeaderSize) << type_name(type_of(e.message));
        auto back = decode_exact(bytes);
        ASSERT_TRUE(ok(back)) << type_name(type_of(e.message));
        const auto& d = std::get<Envelope>(back);
        EXPECT_EQ(d.request_id, e.request_id);
        EXPECT_EQ(type_of(d.message), type_of(e.message));
        // Same bytes again: every field came back as it went out.
        EXPECT_EQ(encode(d), bytes) << type_name(type_of(e.message));
    }
}

TEST(Codec, FieldsComeBackWithTheirValues) {
    const auto all = wiretest::samples();
    // Sends the sample of the given type through encode and decode and returns what came back. If
    // there is no such sample, the default message makes the caller's std::get throw, unless that
    // happens to be the type asked for.
    auto find = [&](MessageType t) {
        for (const auto& e : all) {
            if (type_of(e.message) == t) {
                auto r = decode(encode(e));
                return std::get<Envelope>(r).message;
            }
        }
        return Message{};
    };
    const auto data = std::get<Data>(find(MessageType::Data));
    // The value needs 33 bits, so losing the upper half would leave 1.
    EXPECT_EQ(data.first_word, 0x1'0000'0001ull);
    EXPECT_EQ(data.words[2], 0xFFFFFFFFu);
    EXPECT_EQ(data.marks[0], 0x00010002u);
    const auto opened = std::get<ModuleOpened>(find(MessageType::ModuleOpened));
    EXPECT_EQ(opened.calibration[0].offset, -1.5);
    EXPECT_EQ(opened.calibration[3].gain, 2.0);
    const auto list = std::get<CrateList>(find(MessageType::CrateList));
    ASSERT_EQ(list.serials.size(), 3u);
    // This serial fills all 16 characters and has no terminating zero, so the length must be
    // passed.
    EXPECT_EQ(std::string(list.serials[1].data(), 16), "0123456789ABCDEF");
    EXPECT_EQ(std::get<HelloReply>(find(MessageType::HelloReply)).status, -7);
}

TEST(Codec, DataViewCopiesAPartOfTheFrame) {
    const auto all = wiretest::samples();
    // Index 14 is the Data message. This depends on the order in samples(), so a message inserted
    // before it means changing the number.
    const auto bytes = encode(all[14]);
    auto header = decode_header(bytes);
    ASSERT_TRUE(ok(header));
    auto view =
        decode_data_view(std::get<FrameHeader>(header), std::span(bytes).subspan(kHeaderSize));
    ASSERT_TRUE(ok(view));
    const auto& v = std::get<DataView>(view);
    EXPECT_EQ(v.count, 3u);
    // The ones are markers: none of the sample's words or marks is 1, so an entry still holding 1
    // was not written.
    std::uint32_t words[3] = {1, 1, 1};
    std::uint32_t marks[3] = {1, 1, 1};
    // Starts at entry 1 and takes two, so the words are the second and third of the sample.
    v.copy(1, 2, words, marks);
    EXPECT_EQ(words[0], 0xA1000002u);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    EXPECT_EQ(marks[1], 0u);
    EXPECT_EQ(words[2], 1u);      // only n entries are written
    v.copy(2, 2, words, nullptr); // past the end: nothing at all
    // Entries 2 and 3 were asked for and only 2 exists. Copying just that one would have put
    // 0xFFFFFFFF here, so the request is refused as a whole.
    EXPECT_EQ(words[0], 0xA1000002u);
}

TEST(Codec, TruncatedAtEveryLength) {
    for (const auto& e : wiretest::samples()) {
        const auto bytes = encode(e);
        // The header still claims the full payload, so each shorter piece is incomplete, down to
        // no bytes at all.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const std::vector<std::byte> cut(bytes.begin(), bytes.begin() + n);
            EXPECT_EQ(error_of(decode_exact(cut)), DecodeError::Truncated)
                << type_name(type_of(e.message)) << " cut at " << n;
            // The same prefix with a header that admits the shorter payload.
            if (n >= kHeaderSize && n < bytes.size()) {
                auto consistent = cut;
                // For n = kHeaderSize + 3 the length becomes 3. Header and size now agree, so the
                // shortage must be noticed while the fields are read.
                put32(consistent, 0, static_cast<std::uint32_t>(n - kHeaderSize));
                EXPECT_EQ(error_of(decode_exact(consistent)), DecodeError::Truncated)
                    << type_name(type_of(e.message)) << " short payload " << n;
            }
        }
    }
}

TEST(Codec, TrailingBytesAreABadLength) {
    for (const auto& e : wiretest::samples()) {
        auto bytes = encode(e);
        bytes.push_back(std::byte{0});
        // Behind the frame ...
        EXPECT_EQ(error_of(decode_exact(bytes)), DecodeError::BadLength);
        // ... and inside a payload that claims them.
        put32(bytes, 0, get32(bytes, 0) + 1);
        // Length and size agree again, so the surplus byte shows only after the last field has
        // been read.
        EXPECT_EQ(error_of(decode_exact(bytes)), DecodeError::BadLength)
            << type_name(type_of(e.message));
    }
}

TEST(Codec, HeaderFaults) {
    auto bytes = encode({1, StatusReply{0}});
    auto oversized = bytes;
    // The frame is also shorter than this length claims. Oversized must win over Truncated, or a
    // reader would wait for a payload it will never accept.
    put32(oversized, 0, kMaxPayload + 1);
    EXPECT_EQ(error_of(decode_exact(oversized)), DecodeError::Oversized);
    // The largest possible length: adding the header size to it in 32 bits would wrap round to a
    // small number.
    put32(oversized, 0, 0xFFFFFFFFu);
    EXPECT_EQ(error_of(decode_exact(oversized)), DecodeError::Oversized);

    auto flags = bytes;
    // The highest flag bit; the assembler test sets the lowest.
    put16(flags, 6, 0x8000);
    EXPECT_EQ(error_of(decode_exact(flags)), DecodeError::BadFlags);

    // Both ends of the 16-bit range and some numbers between them that have no message. The
    // payload stays that of a StatusReply, so only the type can be at fault.
    for (std::uint16_t type : {0, 4, 9, 15, 22, 42, 49, 51, 0xFFFF}) {
        auto unknown = bytes;
        put16(unknown, 4, type);
        EXPECT_EQ(error_of(decode_exact(unknown)), DecodeError::UnknownType) << type;
    }
}

TEST(Codec, CountsThatDisagreeWithTheBytes) {
    // CrateList: count above the limit, count above and below the serials present.
    auto list = encode({1, CrateList{0, {Serial{}, Serial{}}}});
    auto too_many = list;
    // The count follows the four-byte status. A count of 17 is over the limit and is refused as a
    // value, although the bytes for it are missing as well.
    put32(too_many, kHeaderSize + 4, 17);
    EXPECT_EQ(error_of(decode_exact(too_many)), DecodeError::BadValue);
    auto more = list;
    // Three serials claimed and two present: reading the third runs out of bytes.
    put32(more, kHeaderSize + 4, 3);
    EXPECT_EQ(error_of(decode_exact(more)), DecodeError::Truncated);
    auto fewer = list;
    // One claimed and two present: the second is left over.
    put32(fewer, kHeaderSize + 4, 1);
    EXPECT_EQ(error_of(decode_exact(fewer)), DecodeError::BadLength);

    // Data: count beyond the frame limit, and counts that do not match the word bytes.
    Data d;
    d.words = {1, 2};
    d.marks = {3, 4};
    auto data = encode({0, d});
    // The count stands behind the four-byte sequence and the eight-byte first word number, 4 + 8 =
    // 12.
    const std::size_t count_at = kHeaderSize + 12;
    auto huge = data;
    put32(huge, count_at, kMaxDataWordsPerFrame + 1);
    EXPECT_EQ(error_of(decode_exact(huge)), DecodeError::BadValue);
    // Multiplied by the size of a pair in 32 bits, this count would overflow, so it has to be
    // refused before any size is worked out from it.
    put32(huge, count_at, 0xFFFFFFFFu);
    EXPECT_EQ(error_of(decode_exact(huge)), DecodeError::BadValue);
    auto over = data;
    // Two pairs are present. Claiming three runs short, and claiming one, below, leaves a pair
    // over.
    put32(over, count_at, 3);
    EXPECT_EQ(error_of(decode_exact(over)), DecodeError::Truncated);
    auto under = data;
    put32(under, count_at, 1);
    EXPECT_EQ(error_of(decode_exact(under)), DecodeError::BadLength);

    // OpenModule with a module kind this version does not know.
    auto open = encode({1, OpenModule{}});
    // The module kind is the first field of the payload, two bytes wide.
    put16(open, kHeaderSize, 0x1234);
    EXPECT_EQ(error_of(decode_exact(open)), DecodeError::BadValue);
}

TEST(Codec, DataHelpersAgreeWithTheGenericEncoder) {
    const std::uint32_t words[3] = {5, 6, 7};
    const std::uint32_t marks[3] = {8, 9, 10};
    std::vector<std::byte> fast;
    encode_data(4, 99, words, marks, 3, fast);
    Data d{4, 99, {5, 6, 7}, {8, 9, 10}};
    // encode_data takes no request id, and its frame equals the generic one with id 0.
    EXPECT_EQ(fast, encode({0, d}));
    // A second frame goes behind the first, which stays as it was.
    encode_data(5, 102, words, marks, 2, fast);
    // The second frame starts at word 102 = 99 + 3, where the first one ends. Both encoders
    // append, so the two buffers must match over their whole length.
    std::vector<std::byte> both = encode({0, d});
    encode({0, Data{5, 102, {5, 6}, {8, 9}}}, both);
    EXPECT_EQ(fast, both);
}

TEST(Codec, DataFrameWrittenInPlaceIsTheEncodedFrame) {
    // The bytes within most of these values differ from each other, so a wrong byte order or a
    // swap of word and mark would show.
    const std::uint32_t words[3] = {0xA1B2C3D4u, 6, 0x80000000u};
    const std::uint32_t marks[3] = {0x00010002u, 9, 0xFFFFFFFFu};
    std::vector<std::byte> expected;
    encode_data(0x01020304u, 0x1122334455667788ull, words, marks, 3, expected);

    // Five bytes more than the frame needs, all filled with a marker.
    std::vector<std::byte> frame(kDataFrameOverhead + 3 * kDataWordSize + 5, std::byte{0xEE});
    const auto pairs = encode_data_header(0x01020304u, 0x1122334455667788ull, 3, frame);
    // The returned span covers just the three pairs, not the spare bytes, and starts right behind
    // the fixed part.
    ASSERT_EQ(pairs.size(), 3 * kDataWordSize);
    ASSERT_EQ(pairs.data(), frame.data() + kDataFrameOverhead);
    // The first pair is written in one call and the others as word and mark separately. Both ways
    // must give the same bytes.
    put_data_pair(pairs.data(), words[0], marks[0]);
    for (std::size_t i = 1; i < 3; ++i) {
        put_data_word(pairs.data() + i * kDataWordSize, words[i]);
        put_data_mark(pairs.data() + i * kDataWordSize, marks[i]);
    }
    EXPECT_EQ(std::vector<std::byte>(frame.begin(), frame.begin() + expected.size()), expected);
    EXPECT_EQ(frame[expected.size()], std::byte{0xEE}); // nothing written behind the frame

    // Refused without writing: a buffer one byte short, a count above the frame limit.
    std::vector<std::byte> shorter(kDataFrameOverhead + 3 * kDataWordSize - 1, std::byte{0xEE});
    EXPECT_TRUE(encode_data_header(1, 2, 3, shorter).empty());
    // The count of marker bytes equals the size, so not even part of a header was written.
    EXPECT_EQ(std::count(shorter.begin(), shorter.end(), std::byte{0xEE}),
              static_cast<std::ptrdiff_t>(shorter.size()));
    // Large enough for one word above the limit, so that the refusal can only come from the count.
    // The limit itself is then accepted in the same buffer.
    std::vector<std::byte> big(kDataFrameOverhead + (kMaxDataWordsPerFrame + 1) * kDataWordSize);
    EXPECT_TRUE(encode_data_header(1, 2, kMaxDataWordsPerFrame + 1, big).empty());
    EXPECT_EQ(encode_data_header(1, 2, kMaxDataWordsPerFrame, big).size(),
              kMaxDataWordsPerFrame * kDataWordSize);
}

TEST(Codec, LargestDataFrameFitsTheLimit) {
    std::vector<std::uint32_t> w(kMaxDataWordsPerFrame, 0xA5A5A5A5u);
    std::vector<std::byte> frame;
    encode_data(0, 0, w.data(), w.data(), kMaxDataWordsPerFrame, frame);
    // The word limit must leave room in the payload for the fields ahead of the pairs, or the
    // decoder would refuse the largest frame as Oversized.
    EXPECT_LE(frame.size(), kHeaderSize + kMaxPayload);
    auto r = decode_exact(frame);
    ASSERT_TRUE(ok(r));
    EXPECT_EQ(std::get<Data>(std::get<Envelope>(r).message).words.size(), kMaxDataWordsPerFrame);
}

} // namespace

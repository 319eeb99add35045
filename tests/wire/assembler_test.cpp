// FrameAssembler: the same frames come out however the stream is cut into reads.
#include <gtest/gtest.h>

#include "samples.h"

using namespace wire;

namespace {

// All sample frames back to back, as they would arrive on one connection. encode appends to the
// vector, so the frame borders are no longer visible in the result.
std::vector<std::byte> stream_of_all() {
    std::vector<std::byte> s;
    for (const auto& e : wiretest::samples()) {
        encode(e, s);
    }
    return s;
}

// Takes every complete frame, re-encoding each so frames compare as bytes.
void drain(FrameAssembler& a, std::vector<std::vector<std::byte>>& out) {
    for (;;) {
        auto r = a.next();
        // A failed assertion leaves only this function, not the test. The caller then finds frames
        // missing when it compares.
        ASSERT_TRUE(ok(r)) << error_name(std::get<DecodeError>(r));
        auto& frame = std::get<std::optional<FrameAssembler::Frame>>(r);
        // An empty optional is no error: the remaining bytes don't yet make up a frame.
        if (!frame) {
            return;
        }
        auto m = decode_payload(frame->header, frame->payload);
        ASSERT_TRUE(ok(m));
        // decode_payload gives only the message, so the request id has to come from the header.
        out.push_back(encode({frame->header.request_id, std::get<Message>(m)}));
    }
}

// The same frames in the same order as in stream_of_all, but kept apart for comparison.
std::vector<std::vector<std::byte>> expected_frames() {
    std::vector<std::vector<std::byte>> out;
    for (const auto& e : wiretest::samples()) {
        out.push_back(encode(e));
    }
    return out;
}

TEST(Assembler, StreamSplitAtEveryByte) {
    const auto stream = stream_of_all();
    const auto expected = expected_frames();
    // The cuts 0 and stream.size() are included, so an empty read before or after the whole stream
    // is covered too.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        FrameAssembler a;
        std::vector<std::vector<std::byte>> got;
        a.feed(std::span(stream).first(cut));
        // Draining between the reads leaves a partial frame behind, which the second read must
        // complete.
        drain(a, got);
        a.feed(std::span(stream).subspan(cut));
        drain(a, got);
        ASSERT_EQ(got, expected) << "cut at " << cut;
        EXPECT_EQ(a.buffered(), 0u);
    }
}

TEST(Assembler, OneByteAtATime) {
    const auto stream = stream_of_all();
    FrameAssembler a;
    std::vector<std::vector<std::byte>> got;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        a.feed(std::span(stream).subspan(i, 1));
        // next() is thus asked at each partial length of each frame.
        drain(a, got);
    }
    EXPECT_EQ(got, expected_frames());
}

TEST(Assembler, BrokenStreamStaysBroken) {
    auto good = encode({1, StatusReply{0}});
    auto bad = good;
    // Byte 6 is the low byte of the flags, so length and type stay valid and only the flags are at
    // fault.
    bad[6] = std::byte{1}; // flags
    FrameAssembler a;
    a.feed(good);
    a.feed(bad);
    // A good frame behind the bad one must not revive the stream.
    a.feed(good);
    auto first = a.next();
    ASSERT_TRUE(ok(first));
    // The frame ahead of the fault is still delivered, as the error appears only when its own
    // header is reached.
    EXPECT_TRUE(std::get<std::optional<FrameAssembler::Frame>>(first).has_value());
    for (int i = 0; i < 3; ++i) {
        auto r = a.next();
        ASSERT_FALSE(ok(r));
        EXPECT_EQ(std::get<DecodeError>(r), DecodeError::BadFlags);
    }
}

TEST(Assembler, OversizedHeaderIsRefusedBeforeItsPayloadArrives) {
    std::vector<std::byte> header(kHeaderSize, std::byte{0});
    wiretest::put32(header, 0, kMaxPayload + 1);
    wiretest::put16(header, 4, 40);
    FrameAssembler a;
    // Only the header is fed. The length in it is enough for the refusal, so the assembler need
    // not wait for the payload.
    a.feed(header);
    auto r = a.next();
    ASSERT_FALSE(ok(r));
    EXPECT_EQ(std::get<DecodeError>(r), DecodeError::Oversized);
}

TEST(Assembler, IncompleteHeaderWaits) {
    auto frame = encode({3, GetCrates{}});
    FrameAssembler a;
    a.feed(std::span(frame).first(kHeaderSize - 1));
    auto r = a.next();
    ASSERT_TRUE(ok(r));
    EXPECT_FALSE(std::get<std::optional<FrameAssembler::Frame>>(r).has_value());
    // The bytes stay buffered for the next feed.
    EXPECT_EQ(a.buffered(), kHeaderSize - 1);
}

} // namespace

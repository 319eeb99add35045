// Words per block: the exact product and rounding, 32-bit block sizes, and what is asked of the
// receive when the computed size is zero, too large or negative.
#include "blocksize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(FramesPerBlock, RoundsTheExactProductToNearestWithHalvesToEven) {
    struct Case {
        double rate;
        std::int32_t frames;
    } const cases[] = {
        {62.5 / 250, 62},
        {187.5 / 250, 188},
        {0.001, 0},
        {1.25, 312}, // 312.5
        {1.75, 438}, // 437.5
        {2.25, 562}, // 562.5
        {0.001999, 0},
        {0.0021, 1},
        {12.5, 3125},
        {400.0, 100000},
        {15000.0 / 64 / 3, 19531}, // 19531.25
        {0.0, 0},
        {-0.75, -188},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FramesPerBlock(c.rate), c.frames) << c.rate;
    }
}

TEST(FramesPerBlock, UsesTheExactProductWhereDoublePrecisionWouldLandOnAHalf) {
    // Each of these rates times 250 rounds to a half in double precision, while the exact
    // product lies beside the half: above it for the first two, below it for the third.
    struct Case {
        double rate;
        double double_product;
        std::int32_t frames;
    } const cases[] = {{0.002, 0.5, 1}, {0.01, 2.5, 3}, {0.022, 5.5, 5}};
    for (const Case& c : cases) {
        volatile double rate = c.rate; // keep the double product from being folded otherwise
        ASSERT_EQ(rate * 250.0, c.double_product);
        EXPECT_EQ(FramesPerBlock(c.rate), c.frames) << c.rate;
    }
}

TEST(FramesPerBlock, SaturatesOutsideThe32BitRange) {
    EXPECT_EQ(FramesPerBlock(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(FramesPerBlock(-1e300), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(FramesPerBlock(std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(FramesPerBlock(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(BlockSize, MultipliesIn32BitArithmetic) {
    EXPECT_EQ(BlockSize(3125, 4), 12500);
    EXPECT_EQ(BlockSize(0, 8), 0);
    EXPECT_EQ(BlockSize(1 << 30, 4), 0); // wraps
    EXPECT_EQ(BlockSize(1 << 29, 5), static_cast<std::int32_t>(0xA0000000u));
}

TEST(WordsToRequest, AsksForOneFrameWhenTheRateRoundsToNoFrame) {
    EXPECT_EQ(WordsToRequest(0, 4, 100001), 4);
    EXPECT_EQ(WordsToRequest(0, 1, 100001), 1);
    EXPECT_EQ(WordsToRequest(-3, 4, 100001), 4); // a negative rate is no more data than none
}

TEST(WordsToRequest, NeverExceedsTheBuffersAndKeepsWholeFrames) {
    struct Case {
        std::int32_t frames, channels, words;
    } const cases[] = {
        {3125, 4, 12500},
        {100000, 1, 100000},
        {100001, 1, 100001},
        {100002, 1, 100001},
        {25001, 4, 100000},   // 100004 words would not fit: 25000 frames
        {20000, 7, 99995},    // 14285 whole frames
        {1 << 30, 4, 100000}, // the 32-bit size wraps to 0, the request is still full
        {std::numeric_limits<std::int32_t>::max(), 32, 100000},
        {std::numeric_limits<std::int32_t>::max(), 3, 99999},
        {10, 200000, 100001}, // one frame is larger than the buffers
        {10, 0, 10},          // no channels: one word per frame
        {10, -5, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordsToRequest(c.frames, c.channels, 100001), c.words)
            << c.frames << " x " << c.channels;
    }
}

} // namespace

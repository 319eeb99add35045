#include "blocksize.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::int32_t FramesPerBlock(double channelRate) {
    // A double has a 53-bit significand and 250 needs 8 bits, so the product is exact in the
    // 64-bit significand of long double: a half seen here is a true half.
    const long double product = static_cast<long double>(channelRate) * 250.0L;
    if (std::isnan(product)) {
        return 0;
    }
    constexpr long double top = std::numeric_limits<std::int32_t>::max();
    constexpr long double bottom = std::numeric_limits<std::int32_t>::min();
    if (product >= top) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (product <= bottom) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // Rounded by hand so the result does not depend on the floating-point rounding mode.
    const long double below = std::floor(product);
    const long double fraction = product - below;
    auto frames = static_cast<std::int64_t>(below);
    if (fraction > 0.5L || (fraction == 0.5L && frames % 2 != 0)) {
        ++frames;
    }
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(frames, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

std::int32_t BlockSize(std::int32_t framesPerBlock, std::int32_t channelCount) {
    const std::int64_t product = std::int64_t{framesPerBlock} * channelCount;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(product));
}

std::int32_t WordsToRequest(std::int32_t framesPerBlock, std::int32_t channelCount,
                            std::int32_t capacity) {
    // A module the library accepted has 1 to 32 channels; anything else is read as one word
    // per frame so that the request stays a whole, positive number of words.
    const std::int64_t frame_words = channelCount > 0 ? channelCount : 1;
    const std::int64_t frames = framesPerBlock > 0 ? framesPerBlock : 1;
    if (frame_words > capacity) {
        return capacity;
    }
    const std::int64_t fitting_frames = capacity / frame_words;
    return static_cast<std::int32_t>(std::min(frames, fitting_frames) * frame_words);
}

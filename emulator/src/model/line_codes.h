// How a value of a signal's line, in codes, becomes a code: the rounding PositionWords and
// SineEdges share, so that what one decides the other finds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#ifdef __FAST_MATH__
#error "the rounding below relies on IEEE arithmetic; build without -ffast-math"
#endif

namespace crateemu {

// Added and taken away again, rounds a double of magnitude below 2^51 to an integer in the
// current rounding mode, as std::nearbyint does (which is a library call on baseline x86-64).
inline constexpr double kRounder = 0x1.8p52;
// A value this close to a half-way point between two codes goes to the direct computation.
inline constexpr double kUndecided = 0x1.0p-16;
// A word the line puts this far (in codes) from every half-way point has its code for certain:
// far more than kUndecided and than the line's rounding on the way to it.
inline constexpr double kSure = 0x1.0p-12;

// Where a list of edges (SineEdges) takes a word's code from the line: twice kUndecided from
// every half-way point, with room for the line's own rounding (below 2^-36 codes).
inline constexpr double kEdgeMargin = 2.0 * kUndecided;

struct LineCode {
    std::int32_t code;
    bool near; // within kEdgeMargin of a half-way point: the line alone does not decide it
};

inline LineCode line_code(double y) {
    const double clamped = std::min(std::max(y, -32768.0), 32767.0);
    const double rounded = (clamped + kRounder) - kRounder;
    return {static_cast<std::int32_t>(rounded), std::fabs(clamped - rounded) > 0.5 - kEdgeMargin};
}

} // namespace crateemu

/*
 * Formats numbers through std::to_chars, which ignores the locale.
 */
#include "report/numbertext.h"

#include <array>
#include <charconv>
#include <cmath>

namespace check {

std::string FixedText(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        return "nan";
    }
    return std::string(buffer.data(), end);
}

// Whole minutes are used from 120 s on: 300 gives "5 min", while 90 and 150 stay in seconds.
std::string DurationText(double seconds) {
    const double minutes = seconds / 60;
    if (seconds >= 120 && std::fabs(minutes - std::round(minutes)) < 1e-9) {
        return FixedText(std::round(minutes), 0) + " min";
    }
    // Rounding to tenths comes before the whole-number test, so 9.97 gives "10 s", not "10.0 s".
    const double tenths = std::round(seconds * 10) / 10;
    if (std::fabs(tenths - std::round(tenths)) < 1e-9) {
        return FixedText(tenths, 0) + " s";
    }
    return FixedText(tenths, 1) + " s";
}

} // namespace check

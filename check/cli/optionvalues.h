// The values of the numeric options, read so that a bad one is reported in the option's own
// terms ("--slot must be 1..16, not 17", "--slot two: not a number").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check {

// The text without the blanks and tabs around it, as an option's value is read.
std::string Trimmed(const std::string& text);

// Either the value or the sentence that says what is wrong with the text.
template <typename T>
struct OptionValue {
    std::optional<T> Value;
    std::string Error;
};

// A whole number min..max; `max` at the type's largest means no upper bound worth naming.
OptionValue<std::int32_t> WholeNumber(std::string_view option, const std::string& text,
                                      std::int32_t min, std::int32_t max);

// A whole number that must be one of `allowed`.
OptionValue<std::int32_t> OneOf(std::string_view option, const std::string& text,
                                std::span<const std::int32_t> allowed);

// "30s", "5m", "1.5h", "250ms" or a plain number of seconds, more than 0 and at most a week.
OptionValue<double> Duration(std::string_view option, const std::string& text);

// The longest time a run may be asked to take; it keeps the deadline arithmetic in range.
inline constexpr double LongestDurationS = 7 * 24 * 3600.0;

} // namespace check

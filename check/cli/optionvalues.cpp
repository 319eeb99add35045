/*
 * Reads the text of an option into a number, or into the sentence that says why it cannot be used.
 * Each reader trims the text, parses it with from_chars and then tests the value, so malformed
 * text and a value out of bounds get different messages. OneOf builds on WholeNumber and adds only
 * the list test. A result carries either its value or its error, never both.
 */
#include "cli/optionvalues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace check {

// Text of nothing but blanks gives an empty string, which the number readers below then refuse.
std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

namespace {

// A leading '+' is how some scripts write a count; from_chars takes none.
std::string_view Unsigned(std::string_view text) {
    // "+5" becomes "5", but "+-5" keeps its plus and so fails to parse instead of being read as
    // -5.
    return text.size() > 1 && text.front() == '+' && text[1] != '-' ? text.substr(1) : text;
}

template <typename T>
OptionValue<T> Failed(std::string error) {
    return {std::nullopt, std::move(error)};
}

std::string RangeText(std::int32_t min, std::int32_t max) {
    if (max == std::numeric_limits<std::int32_t>::max()) {
        return "at least " + std::to_string(min);
    }
    return std::to_string(min) + ".." + std::to_string(max);
}

// Whether the text is a number at all, only not a whole one ("1.5", "2e3").
bool IsDecimal(std::string_view text) {
    double value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && rest == text.data() + text.size();
}

// Whole numbers beyond 64 bits are out of range like any other too large a value, not "not a
// number": the sign says which bound they miss.
std::optional<std::int64_t> Whole(std::string_view text, bool& outOfRange) {
    std::int64_t value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    outOfRange = error == std::errc::result_out_of_range;
    // from_chars moves past all the digits even when they overflow, so trailing text is still
    // caught here: "99999999999999999999" is out of range, the same digits followed by "x" are no
    // number.
    if ((error != std::errc() && !outOfRange) || rest != text.data() + text.size()) {
        outOfRange = false;
        return std::nullopt;
    }
    if (outOfRange) {
        return text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                   : std::numeric_limits<std::int64_t>::max();
    }
    return value;
}

} // namespace

// Parses in 64 bits and compares before narrowing, so 4294967297 is refused as too large and does
// not wrap to 1. For "1.5" the integer parse stops at the point, and IsDecimal then picks "not a
// whole number" as the message.
OptionValue<std::int32_t> WholeNumber(std::string_view option, const std::string& given,
                                      std::int32_t min, std::int32_t max) {
    const std::string text = Trimmed(given);
    const std::string_view digits = Unsigned(text);
    bool out_of_range = false;
    const auto value = Whole(digits, out_of_range);
    if (!value) {
        return Failed<std::int32_t>(std::string(option) + " " + given + ": " +
                                    (IsDecimal(digits) ? "not a whole number" : "not a number"));
    }
    if (*value < min) {
        return Failed<std::int32_t>(std::string(option) + " must be " + RangeText(min, max) +
                                    ", not " + text);
    }
    if (*value > max) {
        // "At least 1" would not say what is wrong with a count beyond the largest one.
        return Failed<std::int32_t>(std::string(option) + " must be " +
                                    (max == std::numeric_limits<std::int32_t>::max()
                                         ? "at most " + std::to_string(max)
                                         : RangeText(min, max)) +
                                    ", not " + text);
    }
    return {static_cast<std::int32_t>(*value), {}};
}

OptionValue<std::int32_t> OneOf(std::string_view option, const std::string& given,
                                std::span<const std::int32_t> allowed) {
    // The type's full range lets every 32-bit value through to the list test, so a wrong choice is
    // answered with the choices and not with a range.
    const auto number = WholeNumber(option, given, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
    if (!number.Value) {
        return number;
    }
    if (std::find(allowed.begin(), allowed.end(), *number.Value) != allowed.end()) {
        return number;
    }
    std::string choices;
    for (const std::int32_t a : allowed) {
        choices += (choices.empty() ? "" : ", ") + std::to_string(a);
    }
    return Failed<std::int32_t>(std::string(option) + " must be one of " + choices + ", not " +
                                Trimmed(given));
}

OptionValue<double> Duration(std::string_view option, const std::string& given) {
    const std::string text = Trimmed(given);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    double value = 0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    const std::string_view unit(rest, static_cast<std::size_t>(end - rest));
    double scale = 0;
    if (unit.empty() || unit == "s") {
        scale = 1;
    } else if (unit == "ms") {
        scale = 0.001;
    } else if (unit == "m" || unit == "min") {
        scale = 60;
    } else if (unit == "h") {
        scale = 3600;
    }
    // A number beyond a double is a time like any other, only far too long or too short.
    const bool beyond = error == std::errc::result_out_of_range;
    if ((error != std::errc() && !beyond) || rest == begin || scale == 0) {
        return Failed<double>(std::string(option) + " " + given +
                              ": not a time such as 30s, 5m, 1.5h or 250ms");
    }
    double seconds = value * scale;
    // from_chars leaves the value untouched when it is out of range, so the exponent's sign tells
    // the direction: "1e-999" becomes 0, "1e999" infinity. Both then fail the range test.
    if (beyond) {
        const std::string_view number(begin, static_cast<std::size_t>(rest - begin));
        const bool tiny = number.find("e-") != std::string_view::npos ||
                          number.find("E-") != std::string_view::npos;
        seconds =
            tiny ? 0 : (text.front() == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
    }
    // Written as a negation so that a NaN, which from_chars reads from "nan", is refused too.
    if (!(seconds > 0) || seconds > LongestDurationS) {
        return Failed<double>(std::string(option) +
                              " must be more than 0 s and at most 168 h (a week), not " + text);
    }
    return {seconds, {}};
}

} // namespace check

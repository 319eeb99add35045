/*
 * Turns integers into text and splits a magnitude into decimal digits with an exponent, both
 * through to_chars so that no locale plays a part. A number text first takes its digits from
 * WideDigits and then cuts them once with RoundTo, which edits the digits, count and exponent in
 * place.
 */
#include "decimaltext.h"

#include <charconv>

std::string DecimalText(std::int64_t value) {
    // The longest value, a minus sign and 19 digits, takes 20 characters, so the conversion always
    // fits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

SignificantDigits WideDigits(long double magnitude) {
    // d.ddddddddddddddddde[+-]x; as 0.D x 10^E the exponent is one more than the scientific one.
    char buffer[64];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                       std::chars_format::scientific, SignificantDigits::Wide - 1);
    SignificantDigits d;
    d.Digits[0] = buffer[0];
    for (int i = 1; i < SignificantDigits::Wide; ++i) {
        d.Digits[static_cast<std::size_t>(i)] = buffer[i + 1]; // past the '.'
    }
    d.Count = SignificantDigits::Wide;
    // from_chars takes no '+'.
    const char* exponent = buffer + SignificantDigits::Wide + 2; // past the 'e'
    if (*exponent == '+') {
        ++exponent;
    }
    std::from_chars(exponent, printed.ptr, d.Exponent);
    d.Exponent += 1;
    return d;
}

// Keeping 4 digits of 12997 gives 1300, stored as 13; keeping 3 of 9996 carries out and leaves 1
// with Exponent raised.
void SignificantDigits::RoundTo(int keep) {
    Count = keep;
    if (Digits[static_cast<std::size_t>(keep)] >= '5') {
        int i = keep - 1;
        while (i >= 0 && Digits[static_cast<std::size_t>(i)] == '9') {
            Digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++Digits[static_cast<std::size_t>(i)];
        } else {
            Digits[0] = '1';
            Count = 1;
            ++Exponent;
        }
    }
    while (Count > 0 && Digits[static_cast<std::size_t>(Count - 1)] == '0') {
        --Count;
    }
}

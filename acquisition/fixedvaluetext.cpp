/*
 * Formats a channel value by taking 18 digits, cutting them to what six decimals and six
 * significant digits both allow, and then laying them out. Special values and zero leave early,
 * because WideDigits needs a finite, non-zero magnitude.
 */
#include "fixedvaluetext.h"

#include <algorithm>
#include <cmath>

#include "decimaltext.h"

namespace {

constexpr int FractionDigits = 6;

std::string ZeroText(std::string_view separator) {
    std::string text = "0";
    text += separator;
    return text + "000000";
}

} // namespace

std::string FixedValueText(double value, char decimalSeparator) {
    return FixedValueText(value, std::string_view(&decimalSeparator, 1));
}

std::string FixedValueText(double value, std::string_view decimalSeparator) {
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (std::isnan(value)) {
        return "NAN";
    }
    if (value == 0) {
        return ZeroText(decimalSeparator);
    }
    const bool negative = std::signbit(value);

    SignificantDigits d = WideDigits(std::fabs(static_cast<long double>(value)));
    // Digits past the sixth decimal are dropped: 0.00123 has Exponent -2, so at most 4 digits
    // stay. A negative result means the value is below 0.0000001.
    const int keep = std::min(d.Exponent + FractionDigits, FractionDigits);
    if (keep < 0) {
        return ZeroText(decimalSeparator);
    }
    d.RoundTo(keep);
    // Nothing survived the rounding, so the text is an unsigned zero even for a negative value.
    if (d.Count == 0) {
        return ZeroText(decimalSeparator);
    }
    const char* digits = d.Digits.data();
    const int length = d.Count;
    const int exponent = d.Exponent;

    std::string text;
    if (negative) {
        text += '-';
    }
    // Tested after rounding, since a carry can raise the exponent: 999999.7 becomes 1E6, while
    // 1234567 becomes 1.23457E6.
    if (exponent > FractionDigits) {
        text += digits[0];
        if (length > 1) {
            text += decimalSeparator;
            text.append(digits + 1, digits + length);
        }
        text += 'E';
        text += DecimalText(exponent - 1);
        return text;
    }
    int next = 0; // first digit not yet written
    if (exponent <= 0) {
        text += '0';
    } else {
        for (; next < exponent; ++next) {
            // Stripped trailing zeros come back here: 120000 is held as the digits 12 with
            // exponent 6.
            text += next < length ? digits[next] : '0';
        }
    }
    text += decimalSeparator;
    std::string fraction(exponent < 0 ? static_cast<std::size_t>(-exponent) : 0, '0');
    if (next < length) {
        fraction.append(digits + next, digits + length);
    }
    fraction.resize(FractionDigits, '0');
    return text + fraction;
}

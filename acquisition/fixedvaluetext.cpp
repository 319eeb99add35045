#include "fixedvaluetext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "decimaltext.h"

namespace {

constexpr int SignificantDigits = 18;
constexpr int FractionDigits = 6;

std::string ZeroText(char separator) {
    return std::string("0") + separator + "000000";
}

} // namespace

std::string FixedValueText(double value, char decimalSeparator) {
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

    // d.ddddddddddddddddde[+-]x: 18 significant digits, correctly rounded, in a form no locale
    // touches. As 0.D x 10^E the exponent is one more than the scientific one.
    char buffer[40];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, SignificantDigits - 1);
    if (printed.ec != std::errc{}) {
        return "NAN"; // cannot happen: the buffer holds any double at this precision
    }
    char digits[SignificantDigits];
    digits[0] = buffer[0];
    for (int i = 1; i < SignificantDigits; ++i) {
        digits[i] = buffer[i + 1]; // past the '.'
    }
    int exponent = 0;
    const char* exponent_text = buffer + SignificantDigits + 2; // past the 'e'
    if (*exponent_text == '+') {
        ++exponent_text;
    }
    std::from_chars(exponent_text, printed.ptr, exponent);
    exponent += 1;

    const int keep = std::min(exponent + FractionDigits, FractionDigits);
    if (keep < 0) {
        return ZeroText(decimalSeparator);
    }
    int length = keep;
    if (digits[keep] >= '5') {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            length = 1;
            exponent += 1;
        }
    }
    while (length > 0 && digits[length - 1] == '0') {
        --length;
    }
    if (length == 0) {
        return ZeroText(decimalSeparator);
    }

    std::string text;
    if (negative) {
        text += '-';
    }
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

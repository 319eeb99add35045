/*
 * Turns a number into text in two stages: DecimalDigits reduces the magnitude to at most 15 digits
 * and a power of ten, and GeneralValueText handles special values and the sign and lays the digits
 * out. The layout depends only on that exponent and the digit count. No state is kept between
 * calls.
 */
#include "generalvaluetext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

constexpr int WideDigits = 18;
// Must stay below WideDigits, because digits[ShownDigits] is the digit that decides the rounding.
constexpr int ShownDigits = 15;

// 1500 is held as "15" with exponent 4, that is 0.15 x 10^4.
struct Decimal {
    std::string digits; // d1 d2 ... without trailing zeros, d1 != '0'
    int exponent = 0;   // magnitude = 0.d1d2... x 10^exponent
};

// The magnitude first goes to 18 significant digits and only then to 15, so a value whose 16th
// digit reads 4 after the wide rounding and 5 after it is cut as the wide digits say.
Decimal DecimalDigits(long double magnitude) {
    // Needs a finite magnitude above zero. The longest text, 18 digits with point and exponent,
    // fits the buffer with room to spare.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                      std::chars_format::scientific, WideDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');

    std::string digits;
    digits.reserve(WideDigits);
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            digits.push_back(text[i]);
        }
    }
    Decimal d;
    // to_chars writes the exponent with its sign, "e+05" or "e-05"; from_chars takes no '+'.
    std::size_t exponentAt = e + 1;
    if (text[exponentAt] == '+') {
        ++exponentAt;
    }
    int exponent = 0;
    std::from_chars(text.data() + exponentAt, text.data() + text.size(), exponent);
    // to_chars puts one digit before the point, this form none, hence the extra one: 1.5e+03
    // becomes 0.15 x 10^4.
    d.exponent = exponent + 1;

    const bool roundUp = digits[ShownDigits] >= '5';
    digits.resize(ShownDigits);
    if (roundUp) {
        int i = ShownDigits - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
            digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        // All fifteen digits were 9: 999999999999999.9 becomes "1" with exponent 16, which is
        // 10^15.
        if (i < 0) {
            digits.assign(1, '1');
            ++d.exponent;
        } else {
            ++digits[static_cast<std::size_t>(i)];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    d.digits = std::move(digits);
    return d;
}

} // namespace

std::string GeneralValueText(long double value, char decimalSeparator) {
    // These cases leave first: NaN and infinity have no exponent text to parse, and zero has no
    // nonzero leading digit. Negative zero also prints as "0".
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0) {
        return "0";
    }

    const Decimal d = DecimalDigits(std::fabs(value));
    const int n = static_cast<int>(d.digits.size());
    const int e = d.exponent;

    std::string text;
    if (value < 0) {
        text.push_back('-');
    }
    // Fixed form covers 0.0001 (exponent -3) up to 999999999999999 (exponent 15).
    if (e >= -3 && e <= 15) {
        if (e >= 1) {
            // "15" with exponent 4 is padded to 1500; "146484375" with exponent 5 splits into
            // 14648 and 4375.
            text.append(d.digits, 0, static_cast<std::size_t>(std::min(n, e)));
            if (n < e) {
                text.append(static_cast<std::size_t>(e - n), '0');
            } else if (n > e) {
                text.push_back(decimalSeparator);
                text.append(d.digits, static_cast<std::size_t>(e));
            }
        } else {
            text.push_back('0');
            text.push_back(decimalSeparator);
            // For 0.00015 the exponent is -3, so three zeros precede "15".
            text.append(static_cast<std::size_t>(-e), '0');
            text.append(d.digits);
        }
        return text;
    }

    text.push_back(d.digits[0]);
    if (n > 1) {
        text.push_back(decimalSeparator);
        text.append(d.digits, 1);
    }
    text.push_back('E');
    char exponent[16];
    // One digit now stands before the separator, so the exponent drops by one: 0.15 x 10^21 gives
    // 1.5E20, without a plus sign.
    const auto result = std::to_chars(exponent, exponent + sizeof exponent, e - 1);
    text.append(exponent, result.ptr);
    return text;
}

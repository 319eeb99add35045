/*
 * Formats a rate by rounding its digits in two steps and then choosing between fixed and exponent
 * form from the rounded exponent. Not-a-number, infinity and zero are answered first, as
 * WideDigits cannot take them.
 */
#include "generalvaluetext.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "decimaltext.h"

namespace {

constexpr int ShownDigits = 15;

} // namespace

std::string GeneralValueText(long double value, char decimalSeparator) {
    return GeneralValueText(value, std::string_view(&decimalSeparator, 1));
}

std::string GeneralValueText(long double value, std::string_view decimalSeparator) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0) {
        return "0";
    }

    // The magnitude first goes to 18 significant digits and only then to 15, so a value whose
    // 16th digit reads 4 after the wide rounding and 5 after it is cut as the wide digits say.
    SignificantDigits wide = WideDigits(std::fabs(value));
    wide.RoundTo(ShownDigits);
    // At least one digit is left here, because the first is never 0 and 15 are kept, so digits[0]
    // below is valid.
    const std::string_view digits(wide.Digits.data(), static_cast<std::size_t>(wide.Count));
    const int n = wide.Count;
    const int e = wide.Exponent;

    std::string text;
    if (value < 0) {
        text.push_back('-');
    }
    // The exponent is one more than the scientific one, so fixed form runs from 0.0001 to below
    // 10^15: 0.0001234 stays fixed and 0.00001234 becomes 1.234E-5.
    if (e >= -3 && e <= 15) {
        if (e >= 1) {
            // 14648.4375 has e = 5 and splits after 14648; 1500000 has n = 2 and e = 7, so five
            // zeros follow. When n equals e, no separator is written.
            text.append(digits, 0, static_cast<std::size_t>(std::min(n, e)));
            if (n < e) {
                text.append(static_cast<std::size_t>(e - n), '0');
            } else if (n > e) {
                text += decimalSeparator;
                text.append(digits, static_cast<std::size_t>(e));
            }
        } else {
            text.push_back('0');
            text += decimalSeparator;
            text.append(static_cast<std::size_t>(-e), '0');
            text.append(digits);
        }
        return text;
    }

    text.push_back(digits[0]);
    if (n > 1) {
        text += decimalSeparator;
        text.append(digits, 1);
    }
    text.push_back('E');
    text += DecimalText(e - 1);
    return text;
}

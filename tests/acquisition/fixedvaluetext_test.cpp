// Channel value texts: the table of examples, both separators, and generated values checked
// against a slow exact-decimal reference.
#include "fixedvaluetext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decimaltext.h"

namespace {

struct Example {
    double value;
    const char* text; // with '.' as separator
};

const Example kExamples[] = {
    {0.0, "0.000000"},
    {-0.0, "0.000000"},
    {1.5, "1.500000"},
    {-2.25, "-2.250000"},
    {1.23456789, "1.234570"},
    {123.4567891, "123.457000"},
    {0.0123456789, "0.012346"},
    {0.9999996, "1.000000"},
    {-9.9999996, "-10.000000"},
    {0.0000006, "0.000001"},
    {-0.0000004, "0.000000"},
    {999999.4, "999999.000000"},
    {999999.5, "1E6"},
    {1234567.8, "1.23457E6"},
    {-25000000, "-2.5E7"},
    {std::numeric_limits<double>::infinity(), "INF"},
    {-std::numeric_limits<double>::infinity(), "-INF"},
    {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    // Further edges of the cut: exactly half a millionth, the smallest and largest doubles, a
    // carry into a new leading digit of a small value, and whole numbers in the fixed form.
    // The double nearest 0.0000005 lies below it (4.99999999999999977e-7), so the 18 digits
    // start 4999...: no carry. A value just above the half does carry.
    {0.0000005, "0.000000"},
    {-0.0000005, "0.000000"},
    {0.00000050000001, "0.000001"},
    {0.00000049, "0.000000"},
    {std::numeric_limits<double>::denorm_min(), "0.000000"},
    {std::numeric_limits<double>::max(), "1.79769E308"},
    {0.0999996, "0.100000"},
    {100000, "100000.000000"},
    {999999.49, "999999.000000"},
    {10, "10.000000"},
    {1e21, "1E21"},
};

// The text with every full stop replaced by the separator, which may be several bytes.
std::string WithSeparator(const std::string& text, std::string_view separator) {
    std::string out;
    for (const char c : text) {
        if (c == '.') {
            out += separator;
        } else {
            out += c;
        }
    }
    return out;
}

// A full stop, a comma, the Arabic decimal separator U+066B (two bytes in UTF-8) and a
// separator of two characters: each shows as given, and the one-byte form agrees.
constexpr std::string_view kSeparators[] = {".", ",", "\xD9\xAB", "::"};

TEST(FixedValueText, GivesTheTextsOfTheExampleTableWithEverySeparator) {
    for (const Example& e : kExamples) {
        for (const std::string_view separator : kSeparators) {
            EXPECT_EQ(FixedValueText(e.value, separator), WithSeparator(e.text, separator))
                << "value " << e.value << " separator '" << separator << "'";
            if (separator.size() == 1) {
                EXPECT_EQ(FixedValueText(e.value, separator[0]),
                          FixedValueText(e.value, separator));
            }
        }
    }
}

// ---- Reference: the exact decimal expansion of a double, by big-integer arithmetic ----

// Unsigned big integer in base 10^9, least significant limb first.
using Big = std::vector<std::uint32_t>;

void MultiplySmall(Big& n, std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : n) {
        const std::uint64_t v = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(v % 1000000000u);
        carry = v / 1000000000u;
    }
    while (carry != 0) {
        n.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
        carry /= 1000000000u;
    }
}

std::string BigDigits(const Big& n) {
    std::string s = std::to_string(n.back());
    for (std::size_t i = n.size() - 1; i-- > 0;) {
        std::string part = std::to_string(n[i]);
        s += std::string(9 - part.size(), '0') + part;
    }
    return s;
}

// |v| = digits x 10^(point - digits.size()), digits without leading zeros.
struct Decimal {
    std::string digits;
    int exponent = 0; // |v| = 0.digits x 10^exponent
};

Decimal ExactDecimal(double v) {
    int binary_exponent = 0;
    const double fraction = std::frexp(std::fabs(v), &binary_exponent);
    // fraction in [0.5, 1): scale to a 53-bit integer mantissa.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    binary_exponent -= 53;
    Big n{static_cast<std::uint32_t>(mantissa % 1000000000u),
          static_cast<std::uint32_t>(mantissa / 1000000000u % 1000000000u),
          static_cast<std::uint32_t>(mantissa / 1000000000000000000u)};
    while (n.size() > 1 && n.back() == 0) {
        n.pop_back();
    }
    int decimal_shift = 0; // value = n x 10^decimal_shift
    if (binary_exponent >= 0) {
        for (int i = 0; i < binary_exponent; ++i) {
            MultiplySmall(n, 2);
        }
    } else {
        // m x 2^-k = m x 5^k x 10^-k
        for (int i = 0; i < -binary_exponent; ++i) {
            MultiplySmall(n, 5);
        }
        decimal_shift = binary_exponent;
    }
    Decimal d;
    d.digits = BigDigits(n);
    d.exponent = static_cast<int>(d.digits.size()) + decimal_shift;
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    return d;
}

// Rounds a digit string to `places` digits, nearest, an exact half to even. Returns true when
// the rounding carried out of the first digit (the digits then read "1" followed by zeros).
bool RoundDigits(std::string& digits, std::size_t places) {
    if (digits.size() <= places) {
        return false;
    }
    const char next = digits[places];
    const bool rest_nonzero = digits.find_first_not_of('0', places + 1) != std::string::npos;
    digits.resize(places);
    const bool up =
        next > '5' ||
        (next == '5' && (rest_nonzero || places == 0 || (digits[places - 1] - '0') % 2 != 0));
    if (!up) {
        return false;
    }
    for (std::size_t i = places; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    digits.resize(places);
    return true;
}

// The text from the exact expansion: 18 significant digits, then rounding at the sixth decimal
// place or the sixth significant digit (half away from zero), formatted from a scaled integer.
std::string ReferenceText(double v, char separator) {
    const std::string zero = std::string("0") + separator + "000000";
    if (v == 0) {
        return zero;
    }
    Decimal d = ExactDecimal(v);
    if (RoundDigits(d.digits, 18)) {
        ++d.exponent;
    }
    d.digits.resize(18, '0');
    // Digits kept: those down to the millionths, at most six.
    const int keep = std::min(d.exponent + 6, 6);
    if (keep < 0) {
        return zero;
    }
    // Round half up at position `keep` by adding 5 there to the 18-digit integer.
    std::string sum = "0" + d.digits; // room for a carry
    int pos = keep + 1;               // index into sum of the digit after the kept ones
    int carry = 5;
    for (int i = pos; i >= 0 && carry != 0; --i) {
        const int digit = sum[static_cast<std::size_t>(i)] - '0' + carry;
        sum[static_cast<std::size_t>(i)] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    int exponent = d.exponent;
    std::string kept;
    if (sum[0] != '0') {
        ++exponent;
        kept = sum.substr(0, static_cast<std::size_t>(keep) + 1);
    } else {
        kept = sum.substr(1, static_cast<std::size_t>(keep));
    }
    while (!kept.empty() && kept.back() == '0') {
        kept.pop_back();
    }
    if (kept.empty()) {
        return zero;
    }
    const std::string sign = v < 0 ? "-" : "";
    if (exponent > 6) {
        std::string text = sign + kept.substr(0, 1);
        if (kept.size() > 1) {
            text += separator + kept.substr(1);
        }
        return text + "E" + std::to_string(exponent - 1);
    }
    // Fixed form from the integer kept x 10^(exponent - kept.size()) scaled to millionths.
    const int scale = exponent - static_cast<int>(kept.size()) + 6; // >= 0 here
    std::string millionths = kept + std::string(static_cast<std::size_t>(scale), '0');
    if (millionths.size() < 7) {
        millionths.insert(0, 7 - millionths.size(), '0');
    }
    const std::size_t split = millionths.size() - 6;
    return sign + millionths.substr(0, split) + separator + millionths.substr(split);
}

TEST(FixedValueText, ReferenceAgreesWithTheExampleTable) {
    // The reference is only worth something if it reproduces the table itself.
    for (const Example& e : kExamples) {
        if (std::isfinite(e.value)) {
            EXPECT_EQ(ReferenceText(e.value, '.'), e.text) << e.value;
        }
    }
}

std::vector<double> GeneratedValues() {
    std::mt19937_64 random(20261222);
    std::vector<double> values;
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> decade(-9, 10);
    for (int i = 0; i < 3000; ++i) {
        double v = mantissa(random) * std::pow(10.0, decade(random));
        if (i % 2 != 0) {
            v = -v;
        }
        values.push_back(v);
    }
    // Values just beside the places where the cut rounds: x.xxxxx5 and 0.xxxxxx5 patterns,
    // strings of nines, and neighbours one unit in the last place apart.
    for (int e = -8; e <= 8; ++e) {
        for (const double base : {0.5, 0.95, 0.9999995, 0.99999949, 0.123455, 0.1234565}) {
            const double v = base * std::pow(10.0, e);
            for (const double n : {std::nextafter(v, 0.0), v, std::nextafter(v, 2 * v)}) {
                values.push_back(n);
                values.push_back(-n);
            }
        }
    }
    // Arbitrary bit patterns cover the whole exponent range, subnormals included.
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 500; ++i) {
        const std::uint64_t b = bits(random);
        double v = 0;
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v)) {
            values.push_back(v);
        }
    }
    return values;
}

TEST(FixedValueText, MatchesTheExactDecimalReferenceOnGeneratedValues) {
    int mismatches = 0;
    for (const double v : GeneratedValues()) {
        for (const std::string_view separator : kSeparators) {
            const std::string expected = WithSeparator(ReferenceText(v, '.'), separator);
            const std::string actual = FixedValueText(v, separator);
            if (actual != expected && ++mismatches <= 20) {
                ADD_FAILURE() << "value " << std::hexfloat << v << ": got " << actual
                              << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DecimalText, WritesPlainDigitsWithALeadingMinus) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(65535), "65535");
    EXPECT_EQ(DecimalText(-17), "-17");
    EXPECT_EQ(DecimalText(2147483647), "2147483647");
    EXPECT_EQ(DecimalText(-2147483648LL), "-2147483648");
}

} // namespace

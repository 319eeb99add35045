#include "generalvaluetext.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>

namespace {

struct Case {
    long double value;
    const char* text;
};

TEST(GeneralValueText, TableOfForms) {
    const Case cases[] = {
        {3125.0L, "3125"},
        {7500000.0L, "7500000"},
        {117187.5L, "117187.5"},
        {15000000.0L / 56.0L, "267857.142857143"},
        {15000000.0L / 67110912.0L, "0.223510596905612"},
        {0.0001L, "0.0001"},
        {0.00001L, "1E-5"},
        {1e15L, "1E15"},
        {999999999999999.0L, "999999999999999"},
        {1.5e20L, "1.5E20"},
        {123456789012345678.0L, "1.23456789012346E17"},
        {-58593.75L, "-58593.75"},
        {0.0L, "0"},
        {-0.0L, "0"},
        // Fixed form bounds: E = -3 and E = 15 are fixed, one further is scientific.
        {0.000123L, "0.000123"},
        {0.0000123L, "1.23E-5"},
        {123456789012345.6L, "123456789012346"},
        {1234567890123456.0L, "1.23456789012346E15"},
        // The 15-digit cut carries through every digit.
        {0.9999999999999996L, "1"},
        {9999999999999999.0L, "1E16"},
        {-1e-20L, "-1E-20"},
        {2.5L, "2.5"},
        {100.0L, "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralValueText(c.value, '.'), c.text) << static_cast<double>(c.value);
    }
}

// The separator is text: a comma, the Arabic decimal separator U+066B (two bytes in UTF-8),
// anything the regional settings give; the one-byte form gives the same texts.
TEST(GeneralValueText, UsesTheGivenSeparator) {
    struct Case {
        long double value;
        std::string_view separator;
        const char* text;
    };
    const Case cases[] = {
        {15000000.0L / 56.0L, ",", "267857,142857143"},
        {0.00001L, ",", "1E-5"},
        {1.5e20L, ",", "1,5E20"},
        {0.0001L, ",", "0,0001"},
        {15000000.0L / 56.0L, "\xD9\xAB",
         "267857\xD9\xAB"
         "142857143"},
        {15000000.0L / 67110912.0L, "\xD9\xAB",
         "0\xD9\xAB"
         "223510596905612"},
        {1.5e20L, "\xD9\xAB",
         "1\xD9\xAB"
         "5E20"},
        {-58593.75L, "\xD9\xAB",
         "-58593\xD9\xAB"
         "75"},
        {3125.0L, "\xD9\xAB", "3125"},
        {117187.5L, "::", "117187::5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GeneralValueText(c.value, c.separator), c.text)
            << static_cast<double>(c.value) << " '" << c.separator << "'";
        if (c.separator.size() == 1) {
            EXPECT_EQ(GeneralValueText(c.value, c.separator[0]), c.text);
        }
    }
}

TEST(GeneralValueText, NonFiniteValues) {
    constexpr long double inf = std::numeric_limits<long double>::infinity();
    EXPECT_EQ(GeneralValueText(inf, '.'), "INF");
    EXPECT_EQ(GeneralValueText(-inf, '.'), "-INF");
    EXPECT_EQ(GeneralValueText(std::numeric_limits<long double>::quiet_NaN(), '.'), "NAN");
}

// The cut to 15 digits works on the value already taken to 18 digits: digits 16 to 19 of
// 4997 round to 500 at 18 digits, and that 5 lifts the 15th digit; 4994 stays 499 and does not.
TEST(GeneralValueText, CutsTheEighteenDigitString) {
    EXPECT_EQ(GeneralValueText(0.1234567890123454997L, '.'), "0.123456789012346");
    EXPECT_EQ(GeneralValueText(0.1234567890123454994L, '.'), "0.123456789012345");
}

} // namespace

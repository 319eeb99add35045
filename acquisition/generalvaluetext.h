// Text of the conversion rate: up to 15 significant digits, fixed form for moderate exponents,
// "d.dddEx" otherwise (a '-' before a negative exponent, never a '+'), with the given decimal
// separator and no grouping.
#pragma once

#include <string>
#include <string_view>

// The separator is text (UTF-8), as the regional settings give it; "," and "\u066B" alike.
std::string GeneralValueText(long double value, std::string_view decimalSeparator);
std::string GeneralValueText(long double value, char decimalSeparator);

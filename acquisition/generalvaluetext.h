// Text of the conversion rate: up to 15 significant digits, fixed form for moderate exponents,
// "d.dddEx" otherwise (a '-' before a negative exponent, never a '+'), with the given decimal
// separator and no grouping.
#pragma once

#include <string>

std::string GeneralValueText(long double value, char decimalSeparator);

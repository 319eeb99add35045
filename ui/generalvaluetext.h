// Text of the conversion rate: up to 15 significant digits, fixed form for moderate exponents,
// "dE±x" otherwise, with the given decimal separator and no grouping.
#pragma once

#include <string>

std::string GeneralValueText(long double value, char decimalSeparator);

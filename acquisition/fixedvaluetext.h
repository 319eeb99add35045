// Text of a channel value: at most six significant digits, always six decimals.
#pragma once

#include <string>

std::string FixedValueText(double value, char decimalSeparator);

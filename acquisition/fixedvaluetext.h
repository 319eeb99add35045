// Text of a channel value: at most six significant digits, always six decimals.
#pragma once

#include <string>
#include <string_view>

// The separator is text (UTF-8), as the regional settings give it; "," and "\u066B" alike.
std::string FixedValueText(double value, std::string_view decimalSeparator);
std::string FixedValueText(double value, char decimalSeparator);

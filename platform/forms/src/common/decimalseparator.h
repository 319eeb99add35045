// The decimal separator rule, the same on every toolkit.
#pragma once

#include <string>
#include <string_view>

namespace forms_detail {

// The separator a decimal point from the system's settings gives, as UTF-8: the point itself
// when it is a short visible mark, else the full stop (a missing one, or one that could pass
// for part of a number or end it: a blank, a digit, a sign).
std::string SeparatorText(std::u16string_view point);

// Reads the separator from the settings again (when the system announces a change).
void ReloadDecimalSeparator();

} // namespace forms_detail

// Case in the program's own words (options, serials, file endings): ASCII letters only, so no
// locale can change what matches.
#pragma once

#include <string>
#include <string_view>

namespace check {

std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);
// Whether `text` ends in `end`, ignoring the case of ASCII letters.
bool EndsWithIgnoringCase(std::string_view text, std::string_view end);

} // namespace check

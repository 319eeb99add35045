// The program's name (the prefix of its messages) and version.
#pragma once

#include <string_view>

namespace check {

inline constexpr std::string_view ProgramName = "ltr11-synch-check";
inline constexpr std::string_view ProgramVersion = CHECK_VERSION;

} // namespace check

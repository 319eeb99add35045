// Numbers for scripts: always a full stop, never grouped, whatever the locale.
#pragma once

#include <string>

namespace check {

// `decimals` places, rounded to nearest.
std::string FixedText(double value, int decimals);

// A duration in seconds for sentences: "10 s", "2.5 s", "5 min", "90 s".
std::string DurationText(double seconds);

} // namespace check

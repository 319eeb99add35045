// Times in log lines and events: UTC to the millisecond, "2026-12-24T16:00:00.123Z", as the
// emulator writes its own.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace check {

// The wall clock of events and metrics: the system's, or a test's.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

std::string UtcTimeText(std::chrono::system_clock::time_point at);

// Seconds since the epoch, for the metrics' timestamps.
double EpochSeconds(std::chrono::system_clock::time_point at);

} // namespace check

/*
 * Formats a clock time as UTC text with milliseconds, or gives it as fractional epoch seconds.
 */
#include "watch/utctime.h"

#include <cstdio>

namespace check {

std::string UtcTimeText(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970: 1 ms before the epoch gives
    // 1969-12-31T23:59:59.999Z, where a truncating cast to days would leave a negative time of
    // day.
    const auto ms = floor<milliseconds>(at);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss time{ms - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    return text;
}

double EpochSeconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

} // namespace check

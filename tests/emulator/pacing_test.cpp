// Crate time against real time: the clock that paces acquisitions and times scenario events.
#include <gtest/gtest.h>

#include "crateemu/pacing.h"
#include "crateemu/pulse_train.h"

using namespace std::chrono_literals;
using crateemu::PacingClock;

namespace {

TEST(Pacing, CrateTimeRunsAtSpeedTimesRealTime) {
    const PacingClock clock(2.0);
    EXPECT_EQ(clock.ticks_at(clock.epoch() + 1s), 2 * crateemu::kTicksPerSecond);
    EXPECT_EQ(clock.ticks_at(clock.epoch() - 1s), 0) << "crate time never goes below 0";
    EXPECT_EQ(clock.when(3.0), clock.epoch() + 1500ms);
    const PacingClock unpaced(0.0);
    EXPECT_EQ(unpaced.when(3.0), unpaced.epoch() + 3s) << "unpaced events go by real time";
}

TEST(Pacing, EventBeyondWhatTheClockHoldsIsNever) {
    // 10^7 s of crate time at speed 10^-12 are 10^19 s of real time: no time point holds them,
    // and the event must not wrap round to fire at once.
    const PacingClock slow(1e-12);
    EXPECT_EQ(slow.when(1e7), PacingClock::Clock::time_point::max());
    EXPECT_GT(slow.when(1e-3), slow.epoch() + 24h * 365);
}

} // namespace

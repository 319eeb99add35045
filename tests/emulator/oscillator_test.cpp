// An oscillator's own time against the formula emulator/README.md gives for it, worked out here
// in integers of its own: F(t) x D = t x D + 2 H p t + d t^2 with D = 2 H 1e9, p and d in
// thousandths of a ppm; the inverse (first_reaching) as the least tick that reaches an own time;
// a change of rate continuing from F's exact value; the drift held at the error's limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crateemu/oscillator.h"

using namespace crateemu;

namespace {

constexpr Int128 kD = Int128{2} * kTicksPerHour * 1000000000;

Int128 floor_div(Int128 a, Int128 b) {
    const Int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// F(t) x D from tick 0 for one error held since then (no limit reached).
Int128 own_times_d(std::int64_t t, const ClockError& e) {
    return Int128{t} * kD + Int128{2} * kTicksPerHour * e.milli_ppm * t +
           Int128{e.milli_ppm_per_hour} * t * t;
}

std::int64_t own_floor(std::int64_t t, const ClockError& e) {
    return static_cast<std::int64_t>(floor_div(own_times_d(t, e), kD));
}

std::string text(Int128 v) {
    std::string s;
    const bool negative = v < 0;
    do {
        const int digit = static_cast<int>(v % 10);
        s.insert(s.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
        v /= 10;
    } while (v != 0);
    return negative ? "-" + s : s;
}

struct Case {
    const char* name;
    ClockError error;
};

const Case kCases[] = {
    {"ideal", {0, 0}},
    {"+0.001 ppm", {1, 0}},
    {"-200 ppm", {-200000, 0}},
    {"+120 ppm", {120000, 0}},
    {"+30.5 ppm drifting +0.5 ppm/h", {30500, 500}},
    {"-999.999 ppm drifting +100 ppm/h", {-999999, 100000}},
    {"+1000 ppm", {1000000, 0}},
};

// Ticks from the first to a week of crate time, odd ones on the way.
const std::int64_t kTicks[] = {
    0, 1, 2, 37, 14999999, 15000000, 15000001, 123456789, 7777777777, kTicksPerHour, 9070000000000};

TEST(Oscillator, OwnTimeIsTheFormulasFloorAndItsInverseTheLeastTickReachingIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Oscillator osc(c.error);
        std::int64_t previous = -1;
        for (const std::int64_t t : kTicks) {
            // Within the drift's stretch: the error stays inside +-1000 ppm for these ticks.
            const Int128 rate =
                Int128{c.error.milli_ppm} * kTicksPerHour + Int128{c.error.milli_ppm_per_hour} * t;
            if (rate > Int128{kMaxClockMilliPpm} * kTicksPerHour ||
                rate < -Int128{kMaxClockMilliPpm} * kTicksPerHour) {
                continue;
            }
            SCOPED_TRACE(t);
            const std::int64_t own = osc.floor_at(t);
            EXPECT_EQ(own, own_floor(t, c.error)) << text(own_times_d(t, c.error));
            EXPECT_GE(own, previous);
            previous = own;
            // The least tick at which own time reaches `own`, and one more.
            for (const std::int64_t target : {own, own + 1, own + 1000}) {
                const std::int64_t r = osc.first_reaching(target);
                EXPECT_GE(own_times_d(r, c.error), Int128{target} * kD) << target;
                EXPECT_LT(own_times_d(r - 1, c.error), Int128{target} * kD) << target;
            }
        }
    }
}

TEST(Oscillator, ALiveChangeContinuesFromTheExactOwnTimeAtItsTick) {
    const ClockError before{-150250, 0};
    const ClockError after{87125, 2000};
    const std::int64_t change = 3 * kTicksPerSecond + 12345;
    Oscillator osc(before);
    const std::int64_t at_change = osc.floor_at(change);
    const std::int64_t before_change = osc.floor_at(change - 1);
    ASSERT_TRUE(osc.set(change, after));
    EXPECT_EQ(osc.error(), after);
    // Nothing before the change moves.
    EXPECT_EQ(osc.floor_at(change), at_change);
    EXPECT_EQ(osc.floor_at(change - 1), before_change);
    EXPECT_EQ(osc.floor_at(1000), own_floor(1000, before));
    // After it: F(change) exact, plus the new error's formula from there.
    const Int128 start = own_times_d(change, before);
    for (const std::int64_t dt :
         {std::int64_t{1}, std::int64_t{38}, 5 * kTicksPerSecond, 2 * kTicksPerHour}) {
        const Int128 expected = start + own_times_d(dt, after);
        EXPECT_EQ(osc.floor_at(change + dt), static_cast<std::int64_t>(floor_div(expected, kD)))
            << dt;
        const std::int64_t own = osc.floor_at(change + dt);
        const std::int64_t r = osc.first_reaching(own);
        EXPECT_LE(r, change + dt);
        EXPECT_EQ(osc.floor_at(r), own);
        EXPECT_LT(osc.floor_at(r - 1), own);
    }
    // An own time reached before the change is found in the segment before it.
    const std::int64_t early = osc.first_reaching(at_change - 5000);
    EXPECT_LT(early, change);
    EXPECT_GE(own_times_d(early, before), Int128{at_change - 5000} * kD);
    EXPECT_LT(own_times_d(early - 1, before), Int128{at_change - 5000} * kD);
}

TEST(Oscillator, TheDriftStopsAtTheErrorsLimitAndTheRateHoldsThere) {
    // +990 ppm drifting +100 ppm/h reaches +1000 ppm after 0.1 h; from then on 1000 ppm.
    const Oscillator osc({990000, 100000});
    const std::int64_t late = 10 * kTicksPerHour;
    const std::int64_t span = kTicksPerHour;
    const std::int64_t gained = osc.floor_at(late + span) - osc.floor_at(late) - span;
    EXPECT_NEAR(static_cast<double>(gained), 1e-3 * static_cast<double>(span), 1.0);
    // And a falling drift stops at -1000 ppm: the oscillator never stops or runs backwards.
    const Oscillator falling({0, -100000});
    const std::int64_t lost = span - (falling.floor_at(late + span) - falling.floor_at(late));
    EXPECT_NEAR(static_cast<double>(lost), 1e-3 * static_cast<double>(span), 1.0);
}

TEST(Oscillator, StaysExactFarOutAndRefusesEndlessChanges) {
    // Centuries of crate time (a long run at --speed 1000): no overflow, the rate still right.
    const Oscillator osc({-1000000, 0});
    const std::int64_t far = std::int64_t{1} << 62;
    const std::int64_t own = osc.floor_at(far);
    EXPECT_NEAR(static_cast<double>(far - own), 1e-3 * static_cast<double>(far),
                1e-9 * static_cast<double>(far));
    const std::int64_t r = osc.first_reaching(own);
    EXPECT_EQ(osc.floor_at(r), own);
    EXPECT_LT(osc.floor_at(r - 1), own);

    Oscillator busy;
    std::int64_t tick = 0;
    std::size_t made = 0;
    while (busy.set(++tick, {static_cast<std::int64_t>(made % 7), 0})) {
        ++made;
        ASSERT_LE(made, kMaxClockChanges + 1);
    }
    EXPECT_EQ(made, kMaxClockChanges);
    // A change at the tick of the last one still replaces it.
    EXPECT_TRUE(busy.set(tick - 1, {42, 0}));
    EXPECT_EQ(busy.error().milli_ppm, 42);
}

TEST(Oscillator, ClockErrorTextIsExactInThousandths) {
    EXPECT_EQ(clock_error_text({12500, -250}), "+12.500 ppm, drift -0.250 ppm/h");
    EXPECT_EQ(clock_error_text({-1, 0}), "-0.001 ppm, drift +0.000 ppm/h");
    EXPECT_EQ(to_milli_ppm(-30.0004), -30000);
    EXPECT_EQ(to_milli_ppm(0.0005), 1);
}

} // namespace

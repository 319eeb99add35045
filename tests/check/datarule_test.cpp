// The data-stops rule of the fixed run and the watch: the rule on one stretch, the interval it
// allows, and the windows it is judged on, driven by made-up timelines of receives.
#include "engine/datarule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace check {
namespace {

TEST(DataRule, ShortfallOfAStretch) {
    struct Case {
        const char* name;
        std::int64_t words;
        std::int64_t interval;
        bool short_;
    };
    // 1000 Hz for 2 s: a quarter second is 250 words.
    const std::vector<Case> cases = {
        {"all words", 2000, 0, false},
        {"a quarter second short", 1750, 0, false},
        {"a word more than that", 1749, 0, true},
        {"one interval more is allowed", 1250, 500, false},
        {"and no word more", 1249, 500, true},
        {"no words at all", 0, 5000, true},
    };
    for (const Case& c : cases) {
        DataFlow flow;
        flow.RateHz = 1000;
        flow.ReceivingS = 2.0;
        flow.Words = c.words;
        flow.IntervalWords = c.interval;
        const auto gap = FindShortfall(flow);
        EXPECT_EQ(gap.has_value(), c.short_) << c.name;
        if (gap) {
            EXPECT_EQ(gap->Owed, 2000) << c.name;
            EXPECT_EQ(gap->Received, c.words) << c.name;
        }
    }
}

// One mark interval: the expected count or the median seen, never more than two seconds of
// words (there is no tolerance to widen it).
TEST(DataRule, TheIntervalAllowedIsTheExpectedCountOrTheMedianAtMostTwoSeconds) {
    EXPECT_EQ(AllowedInterval(3125, 9999, 3125), 3125);
    EXPECT_EQ(AllowedInterval(100000, 0, 3125), 6250);
    EXPECT_EQ(AllowedInterval(std::nullopt, 3125, 3125), 3125);
    EXPECT_EQ(AllowedInterval(std::nullopt, 31250, 3125), 6250);
    EXPECT_EQ(AllowedInterval(std::nullopt, 0, 3125), 0);

    IntervalMedian median;
    for (const std::int32_t words : {100, 3125}) {
        median.Add(words);
    }
    EXPECT_EQ(median.Median(), 0) << "fewer than three intervals seen";
    median.Add(40000); // one long interval does not move it
    EXPECT_EQ(median.Median(), 3125);
    median.Add(3126);
    EXPECT_EQ(median.Median(), 3125) << "the lower middle of an even count";
    median.Add(3127);
    EXPECT_EQ(median.Median(), 3126);
}

// Receives every quarter second of `seconds`; `delivered(t)` says the words the module has
// delivered by then. The first shortfall's start, or -1 for none.
template <typename Delivered>
double FirstShortfall(DataWindows& windows, double seconds, Delivered delivered,
                      bool atEnd = true) {
    for (double t = 0.25; t <= seconds + 1e-9; t += 0.25) {
        if (const auto s = windows.OnBlock(t, delivered(t))) {
            return s->FromS;
        }
    }
    if (atEnd) {
        if (const auto s = windows.AtEnd(seconds, delivered(seconds))) {
            return s->FromS;
        }
    }
    return -1;
}

TEST(DataWindows, AClockALittleSlowNeverAddsUpOverAWeek) {
    // 3 % slow at 3125 Hz: 94 words a second short, 940 by the end of a window; the allowance is
    // 782 + 3125.
    const auto slow = [](double t) { return static_cast<std::int64_t>(0.97 * 3125 * t); };
    DataWindows windows(3125, 3125);
    EXPECT_EQ(FirstShortfall(windows, 7 * 24 * 3600.0, slow), -1);
    // Over one window as long as the week it would.
    DataFlow whole{3125, 7 * 24 * 3600.0, slow(7 * 24 * 3600.0), 3125};
    EXPECT_TRUE(FindShortfall(whole));
}

TEST(DataWindows, DataThatStopsIsFoundInTheWindowItStoppedIn) {
    // 781 words between marks at 3125 Hz: 0.5 s may be missing. The data stops at 12 s.
    const auto stops = [](double t) { return static_cast<std::int64_t>(3125 * std::min(t, 12.0)); };
    DataWindows windows(3125, 781);
    double found_at = -1;
    for (double t = 0.25; t <= 20; t += 0.25) {
        if (const auto s = windows.OnBlock(t, stops(t))) {
            found_at = t;
            EXPECT_DOUBLE_EQ(s->FromS, 10) << "the window started afresh at 10 s";
            EXPECT_EQ(s->Words.Received, 2 * 3125);
            break;
        }
    }
    EXPECT_DOUBLE_EQ(found_at, 12.75) << "the first receive more than 0.5 s short";
}

// Held up for 1.5 s at 12 s and made up at 13.5 s: short meanwhile, as a watch sees it, and
// nothing at the end, as a fixed run judges it.
TEST(DataWindows, DataHeldUpAndMadeUpIsNoShortfallAtTheEnd) {
    const auto held = [](double t) {
        return static_cast<std::int64_t>(3125 * (t < 12 || t >= 13.5 ? t : 12.0));
    };
    DataWindows windows(3125, 781);
    bool short_meanwhile = false;
    for (double t = 0.25; t <= 20; t += 0.25) {
        short_meanwhile = windows.OnBlock(t, held(t)).has_value() || short_meanwhile;
    }
    EXPECT_TRUE(short_meanwhile);
    EXPECT_FALSE(windows.AtEnd(20, held(20)));
}

TEST(DataWindows, TheEndOfARunReachesBackPastAYoungWindow) {
    // The data stops at 19.6 s; the window that began at 10 s ends at 20 s 0.4 s short (within
    // the 0.5 s allowed) and the run ends 0.3 s later: 0.7 s short since 10 s.
    const auto stops = [](double t) { return static_cast<std::int64_t>(3125 * std::min(t, 19.6)); };
    DataWindows windows(3125, 781);
    for (double t = 0.25; t <= 20 + 1e-9; t += 0.25) {
        ASSERT_FALSE(windows.OnBlock(t, stops(t))) << t;
    }
    const auto s = windows.AtEnd(20.3, stops(20.3));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->FromS, 10);
    // A run that ends with a window older than two seconds is judged on it alone.
    DataWindows steady(3125, 781);
    const auto all = [](double t) { return static_cast<std::int64_t>(3125 * t); };
    EXPECT_EQ(FirstShortfall(steady, 23, all), -1);
}

} // namespace
} // namespace check

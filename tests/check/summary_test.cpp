// A module's summary from its changes: the counted values only, their spread, the values outside
// the band with their times, and the verdict's sentence.
#include "summary.h"

#include <gtest/gtest.h>

namespace check {
namespace {

ModuleResult Changes(const std::vector<std::pair<std::int32_t, bool>>& changes) {
    ModuleResult m;
    m.Slot = 2;
    m.Channels = 1;
    m.RateHz = 3125;
    std::int64_t words = 0;
    std::int32_t min = 1000000, max = 0;
    for (const auto& [period, counted] : changes) {
        words += period;
        m.Changes.push_back({static_cast<double>(words) / 3125, 0, 0, period, counted, words});
        if (counted) {
            ++m.CountedChanges;
            min = std::min(min, period);
            max = std::max(max, period);
        }
    }
    m.MinWords = min;
    m.MaxWords = max;
    return m;
}

TEST(Summary, CountedValuesGiveTheSpreadAndTheOutsideValuesWithTheirTimes) {
    const Summary s =
        Summarise(Changes({{100, false}, {3125, true}, {3125, true}, {3126, true}, {6250, true}}),
                  Expectation{3125, 1}, 1, 10);
    EXPECT_EQ(s.Changes, 5);
    EXPECT_EQ(s.Counted, 4);
    EXPECT_EQ(s.Min, 3125);
    EXPECT_EQ(s.Max, 6250);
    EXPECT_DOUBLE_EQ(*s.Mean, 3906.5);
    EXPECT_NEAR(*s.Stddev, 1562.334, 1e-3); // sample standard deviation
    const std::vector<std::pair<std::int32_t, std::int32_t>> histogram = {
        {3125, 2}, {3126, 1}, {6250, 1}};
    EXPECT_EQ(s.Histogram, histogram);
    ASSERT_EQ(s.Outside.size(), 1u);
    EXPECT_EQ(s.Outside[0].Words, 6250);
    EXPECT_DOUBLE_EQ(s.Outside[0].T, (100 + 3 * 3125 + 1 + 6250) / 3125.0);
    EXPECT_FALSE(s.Pass);
    EXPECT_EQ(s.Reason, "1 of 4 counted values outside 3125\u00B11");
    EXPECT_EQ(s.RateText, "3125 Hz");
}

TEST(Summary, VerdictSentences) {
    struct Case {
        std::vector<std::pair<std::int32_t, bool>> changes;
        std::optional<Expectation> expect;
        bool pass;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{{10, false}, {20, true}},
         Expectation{20, 0},
         true,
         "all 1 counted value within 20\u00B10"},
        {{{10, false}, {20, true}, {21, true}},
         std::nullopt,
         true,
         "2 changes counted, MIN 20, MAX 21 (no expected count given)"},
        {{}, Expectation{20, 0}, false, "no mark change in 10 s"},
        {{{10, false}, {20, false}},
         std::nullopt,
         false,
         "no counted mark change in 10 s: 2 changes seen, the first 5 are left out"},
    };
    for (const Case& c : cases) {
        const Summary s = Summarise(Changes(c.changes), c.expect, 5, 10);
        EXPECT_EQ(s.Pass, c.pass) << c.reason;
        EXPECT_EQ(s.Reason, c.reason);
    }
    ModuleResult failed = Changes({{10, false}, {20, true}});
    failed.Outcome = {ReceiveEnd::ReceiveFailed, -8};
    const Summary s = Summarise(failed, std::nullopt, 1, 10);
    EXPECT_FALSE(s.Pass);
    EXPECT_EQ(s.Failure, s.Reason);
    EXPECT_NE(s.Reason.find("receive failed on slot 2: LTR_Recv: "), std::string::npos) << s.Reason;
    EXPECT_NE(s.Reason.find("(status -8)"), std::string::npos) << s.Reason;
}

} // namespace
} // namespace check

// The crate table on made-up runs: staggered starts and stops, a module that misses marks in the
// middle or stops receiving, counts that differ, rates that are not compared, counters that wrap.
#include "cratetable.h"

#include <gtest/gtest.h>

namespace check {
namespace {

// A module that saw SEC step from `firstSec` on, `count` times, each after `words` words;
// `skip` lists SEC values it missed (its count then spans the gap).
ModuleResult Module(std::int32_t slot, std::uint16_t firstSec, int count, std::int32_t words,
                    std::vector<std::uint16_t> skip = {}, long double rate = 3125) {
    ModuleResult m;
    m.Slot = slot;
    m.RateHz = rate;
    m.ReceivingAtEnd = true;
    std::int32_t pending = 0;
    for (int i = 0; i < count; ++i) {
        const auto sec = static_cast<std::uint16_t>(firstSec + i);
        pending += words;
        if (std::find(skip.begin(), skip.end(), sec) != skip.end()) {
            continue;
        }
        ChangeRecord c;
        c.Sec = sec;
        c.Words = i == 0 ? words / 3 : pending; // the first change is the partial interval
        pending = 0;
        m.Changes.push_back(c);
    }
    return m;
}

TEST(CrateTable, StaggeredStartsAndStopsCompareOnlyTheCommonMarks) {
    // Slot 7 starts two marks later and stops one mark earlier.
    const CrateTable t = BuildCrateTable({Module(2, 10, 10, 3125), Module(7, 12, 7, 3125)});
    ASSERT_EQ(t.Marks.size(), 7u); // SEC 12 to 18
    EXPECT_EQ(t.Marks.front().Sec, 12);
    EXPECT_EQ(t.Marks.back().Sec, 18);
    EXPECT_EQ(t.Missed, (std::vector<std::int32_t>{0, 0}));
    // Slot 7's first change has no previous mark of its own: nothing to compare there.
    EXPECT_FALSE(t.Marks.front().Comparable[1]);
    EXPECT_TRUE(t.Marks[1].Comparable[0]);
    EXPECT_TRUE(t.Marks[1].Comparable[1]);
    EXPECT_EQ(t.Disagreements, 0);
    EXPECT_TRUE(t.Pass);
    EXPECT_EQ(t.Reason, "slots 2, 7 saw all 7 marks, counts agree within one word");
}

TEST(CrateTable, AModuleThatMissesMarksFailsAndItsLongerCountIsNotComparedWithTheOthers) {
    const CrateTable t =
        BuildCrateTable({Module(2, 10, 10, 3125), Module(7, 10, 10, 3125, {14, 15})});
    EXPECT_EQ(t.Missed, (std::vector<std::int32_t>{0, 2}));
    const auto at = [&](std::uint16_t sec) {
        return *std::find_if(t.Marks.begin(), t.Marks.end(),
                             [&](const CrateMark& m) { return m.Sec == sec; });
    };
    EXPECT_FALSE(at(14).Words[1].has_value());
    EXPECT_EQ(at(16).Words[1], 3 * 3125); // spans the two it missed
    EXPECT_FALSE(at(16).Comparable[1]);
    EXPECT_TRUE(at(16).CountsAgree);
    EXPECT_FALSE(t.Pass);
    EXPECT_EQ(t.Reason, "slot 7 missed 2 of 10 marks");
}

TEST(CrateTable, AModuleThatStoppedReceivingDoesNotNarrowTheWindow) {
    ModuleResult dropped = Module(7, 10, 4, 3125);
    dropped.ReceivingAtEnd = false; // its connection dropped after SEC 13
    const CrateTable t = BuildCrateTable({Module(2, 10, 10, 3125), dropped});
    ASSERT_EQ(t.Marks.size(), 10u);
    EXPECT_EQ(t.Missed, (std::vector<std::int32_t>{0, 6}));
    EXPECT_FALSE(t.Pass);
}

TEST(CrateTable, CountsAgreeWithinOneWordAtTheSameRateOnly) {
    struct Case {
        std::int32_t other;
        long double otherRate;
        bool agree;
    };
    for (const Case c : {Case{3126, 3125, true}, Case{3124, 3125, true}, Case{3127, 3125, false},
                         Case{6250, 6250, true}}) {
        const CrateTable t =
            BuildCrateTable({Module(2, 10, 5, 3125), Module(7, 10, 5, c.other, {}, c.otherRate)});
        EXPECT_EQ(t.Disagreements == 0, c.agree) << c.other;
        EXPECT_EQ(t.Pass, c.agree) << c.other;
    }
}

TEST(CrateTable, CountersThatWrapKeepTheirOrder) {
    // SEC passes 65535 -> 0 during the run; slot 7 starts after the wrap.
    const CrateTable t = BuildCrateTable({Module(2, 65533, 8, 3125), Module(7, 0, 5, 3125)});
    ASSERT_EQ(t.Marks.size(), 5u);
    EXPECT_EQ(t.Marks.front().Sec, 0);
    EXPECT_EQ(t.Marks.back().Sec, 4);
    EXPECT_TRUE(t.Pass) << t.Reason;
}

TEST(CrateTable, NoChangeAnywhereIsNoPass) {
    const CrateTable t = BuildCrateTable({Module(2, 0, 0, 3125), Module(7, 0, 0, 3125)});
    EXPECT_TRUE(t.Marks.empty());
    EXPECT_FALSE(t.Pass);
}

} // namespace
} // namespace check

// Time-mark statistics: the edge cases of counting, skipping, MIN/MAX and RESET, and the chunked
// scan checked word for word against a plain transcription of the per-word steps.
#include "timemarkstats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

struct Seen {
    std::int32_t period;
    bool counted;
    std::int32_t max;
    std::int32_t min;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.period << (s.counted ? " counted " : " skipped ") << s.max << " "
               << s.min << "}";
}

// Feeds blocks of marks; a RESET is taken at the changes whose (0-based) index is listed.
class Feeder {
public:
    explicit Feeder(std::set<int> resetAt = {}) : reset_at_(std::move(resetAt)) {}

    void Block(const std::vector<std::uint32_t>& marks) {
        stats.Consume(marks.data(), static_cast<std::int32_t>(marks.size()),
                      [this](const MarkChange& c) {
                          seen.push_back({c.Period, c.Counted, c.MaxWords, c.MinWords});
                          return reset_at_.count(static_cast<int>(seen.size()) - 1) != 0;
                      });
    }

    TimeMarkStats stats;
    std::vector<Seen> seen;

private:
    std::set<int> reset_at_;
};

// Marks from 0 on whose successive changes have the given periods (the first word, 0, gives
// the starting marks).
std::vector<std::uint32_t> Changes(const std::vector<int>& periods) {
    std::vector<std::uint32_t> marks;
    std::uint32_t mark = 0;
    for (const int period : periods) {
        marks.insert(marks.end(), static_cast<std::size_t>(period - 1), mark);
        marks.push_back(++mark);
    }
    return marks;
}

TEST(TimeMarkStats, EmptyBlockAndUnchangedMarksOnlyCountWords) {
    Feeder f;
    f.Block({});
    EXPECT_TRUE(f.seen.empty());
    EXPECT_EQ(f.stats.WordCounter, 0);
    f.Block(std::vector<std::uint32_t>(1000, 0)); // the run's initial marks: no change
    f.Block(std::vector<std::uint32_t>(500, 0));
    EXPECT_TRUE(f.seen.empty());
    EXPECT_EQ(f.stats.WordCounter, 1500);
    // The change comes in a later block; its period spans all the blocks before it.
    f.Block({0, 0, 7});
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].period, 1503);
    EXPECT_EQ(f.stats.WordCounter, 0);
    EXPECT_EQ(f.stats.LastSecMark, 7);
}

TEST(TimeMarkStats, TheFirstWordOfARunGivesTheStartingMarksWheneverItComes) {
    Feeder f;
    f.Block({});
    f.Block({}); // empty blocks take no marks
    EXPECT_EQ(f.stats.LastStartMark, 0);
    f.Block({0x00070009, 0x00070009});
    EXPECT_TRUE(f.seen.empty()); // marks far from 0/0 at the first word: no change
    EXPECT_EQ(f.stats.LastStartMark, 7);
    EXPECT_EQ(f.stats.LastSecMark, 9);
    EXPECT_EQ(f.stats.WordCounter, 2);
    f.Block({0x00070009, 0x0007000A, 0x00000000});
    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[0].period, 4); // the part of an interval since the run began
    EXPECT_EQ(f.seen[1].period, 1); // marks 0/0 later in the run are an ordinary change
}

TEST(TimeMarkStats, BothHalvesChangingAtOneWordAreOneChangeAndSuccessiveChangesHavePeriodOne) {
    Feeder f;
    f.Block({0, 0x00010001, 0x00010001, 0x00020001, 0x00020002, 0x00010001});
    ASSERT_EQ(f.seen.size(), 4u);
    EXPECT_EQ(f.seen[0].period, 2); // both halves at once: one change
    EXPECT_EQ(f.seen[1].period, 2); // START only
    EXPECT_EQ(f.seen[2].period, 1); // SEC only, on the very next word
    EXPECT_EQ(f.seen[3].period, 1);
    EXPECT_EQ(f.stats.LastStartMark, 1);
    EXPECT_EQ(f.stats.LastSecMark, 1);
}

TEST(TimeMarkStats, FirstFiveChangesAreNotCountedAndTheSixthSetsMinAndMax) {
    Feeder f;
    f.Block(Changes({2, 4, 5, 6, 7, 8, 2}));
    const std::vector<Seen> expected = {
        {2, false, 0, 1000000}, {4, false, 0, 1000000}, {5, false, 0, 1000000},
        {6, false, 0, 1000000}, {7, false, 0, 1000000}, {8, true, 8, 8},
        {2, true, 8, 2},
    };
    EXPECT_EQ(f.seen, expected);
    EXPECT_EQ(f.stats.SkipCount, 0);
}

TEST(TimeMarkStats, ResetDuringTheSkippedChangesChangesNothingVisible) {
    Feeder f({2});
    f.Block(Changes({2, 10, 10, 10, 10, 20, 30}));
    ASSERT_EQ(f.seen.size(), 7u);
    EXPECT_FALSE(f.seen[4].counted);
    EXPECT_EQ(f.seen[5], (Seen{20, true, 20, 20}));
    EXPECT_EQ(f.seen[6], (Seen{30, true, 30, 20}));
}

TEST(TimeMarkStats, ResetLaterCountsItsOwnChangeIntoTheOldStatisticsThenRestarts) {
    // Changes 0-4 skipped, 5 and 6 counted; the reset is taken at change 6, after its texts.
    Feeder f({6});
    f.Block(Changes({2, 9, 9, 9, 9, 50, 40, 45, 60}));
    ASSERT_EQ(f.seen.size(), 9u);
    EXPECT_EQ(f.seen[5], (Seen{50, true, 50, 50}));
    EXPECT_EQ(f.seen[6], (Seen{40, true, 50, 40})); // still shown with the old statistics
    EXPECT_EQ(f.seen[7], (Seen{45, true, 45, 45})); // restarted: its own period is MIN and MAX
    EXPECT_EQ(f.seen[8], (Seen{60, true, 60, 45}));
    // A reset never brings the skipping back.
    EXPECT_EQ(f.stats.SkipCount, 0);
}

TEST(TimeMarkStats, MinStaysAtOneMillionWhileEveryPeriodIsLonger) {
    Feeder f;
    f.stats.SkipCount = 0;
    f.Block({0});
    f.stats.WordCounter = 1500000;
    f.Block({5});
    f.stats.WordCounter = 1200000;
    f.Block({6});
    const std::vector<Seen> expected = {{1500001, true, 1500001, 1000000},
                                        {1200001, true, 1500001, 1000000}};
    EXPECT_EQ(f.seen, expected);
}

TEST(TimeMarkStats, WordCounterStopsAtItsLargestValueInsteadOfWrapping) {
    Feeder f;
    f.stats.SkipCount = 0;
    f.stats.WordCounter = std::numeric_limits<std::int32_t>::max() - 10;
    f.Block(std::vector<std::uint32_t>(100, 0));
    EXPECT_EQ(f.stats.WordCounter, std::numeric_limits<std::int32_t>::max());
    f.Block({1});
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].period, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(f.seen[0].max, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(f.stats.WordCounter, 0);
}

// The per-word steps, written out one word at a time with no scanning.
struct PlainStats {
    std::int32_t counter = 0;
    std::uint32_t start = 0, sec = 0;
    bool first = true;
    std::int32_t skip = 5, min = 1000000, max = 0;
    std::vector<Seen> seen;

    void Word(std::uint32_t mark, const std::set<int>& resetAt) {
        if (first) {
            start = mark >> 16;
            sec = mark & 0xFFFF;
            first = false;
        }
        if (counter < std::numeric_limits<std::int32_t>::max()) {
            ++counter;
        }
        const std::uint32_t high = mark >> 16;
        const std::uint32_t low = mark & 0xFFFF;
        if (high == start && low == sec) {
            return;
        }
        const std::int32_t period = counter;
        counter = 0;
        start = high;
        sec = low;
        bool counted = false;
        if (skip > 0) {
            --skip;
        } else {
            counted = true;
            max = period > max ? period : max;
            min = period < min ? period : min;
        }
        seen.push_back({period, counted, max, min});
        if (resetAt.count(static_cast<int>(seen.size()) - 1) != 0) {
            max = 0;
            min = 1000000;
        }
    }
};

TEST(TimeMarkStats, ChunkedScanGivesThePerWordResultsForEveryPositionAndBlockSplit) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial) {
        // Densities from a change at nearly every word to a few per thousands of words, so
        // that changes fall on every offset inside and across the scan's chunks.
        const int mean_run = 1 + trial % 7 * (trial % 3 == 0 ? 40 : 3);
        std::geometric_distribution<int> run(1.0 / mean_run);
        std::vector<std::uint32_t> marks;
        std::uint32_t mark = static_cast<std::uint32_t>(random());
        while (marks.size() < 3000) {
            marks.insert(marks.end(), static_cast<std::size_t>(run(random) + 1), mark);
            // Change either half or both.
            switch (random() % 3) {
            case 0:
                mark += 1;
                break;
            case 1:
                mark += 0x10000;
                break;
            default:
                mark ^= 0x00030003;
                break;
            }
        }
        std::set<int> reset_at;
        for (int i = 0; i < 6; ++i) {
            reset_at.insert(static_cast<int>(random() % 200));
        }

        PlainStats plain;
        for (const std::uint32_t m : marks) {
            plain.Word(m, reset_at);
        }
        Feeder f(reset_at);
        std::size_t at = 0;
        while (at < marks.size()) {
            const std::size_t n = std::min<std::size_t>(random() % 400, marks.size() - at);
            f.Block(std::vector<std::uint32_t>(marks.begin() + static_cast<long>(at),
                                               marks.begin() + static_cast<long>(at + n)));
            at += n;
        }
        ASSERT_EQ(f.seen, plain.seen) << "trial " << trial;
        ASSERT_EQ(f.stats.WordCounter, plain.counter) << "trial " << trial;
        ASSERT_EQ(f.stats.MaxWords, plain.max);
        ASSERT_EQ(f.stats.MinWords, plain.min);
    }
}

} // namespace

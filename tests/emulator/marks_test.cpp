// Mark placement: which word of an acquisition first carries each step of START or SEC.
#include <gtest/gtest.h>

#include <vector>

#include "crateemu/marks.h"

using namespace crateemu;

namespace {

// Jitter, dropped pulses and the seed keep the defaults of `SyncInput`; a test that needs one of
// them changes its own copy.
SyncInput steady() {
    SyncInput s;
    s.period_s = 1.0;
    s.duty = 0.5;
    return s;
}

struct Change {
    std::size_t word;
    bool start; // START stepped (else SEC)
};

// Changes of the mark word over `words` words sampled every `period` ticks from tick 0.
std::vector<Change> changes(MarkCursor& cursor, std::size_t words, std::int64_t period) {
    // The mark at word 0 is only the baseline, so a step already present there is not reported.
    // Words are asked for in ascending order, and each change becomes the baseline for the next.
    std::vector<Change> out;
    std::uint32_t last = cursor.mark_at(0);
    for (std::size_t k = 1; k < words; ++k) {
        const std::uint32_t m = cursor.mark_at(static_cast<std::int64_t>(k) * period);
        if (m != last) {
            // The mark word holds START in its upper 16 bits and SEC in its lower 16. One sync
            // type drives one counter, so at least one half must stay equal at every change.
            EXPECT_TRUE((m >> 16) == (last >> 16) || (m & 0xFFFF) == (last & 0xFFFF))
                << "both counters stepped at word " << k;
            // From 0x00010002 to 0x00020002 the upper half differs, which records a START step;
            // from 0x00010002 to 0x00010003 it is a SEC step.
            out.push_back({k, (m >> 16) != (last >> 16)});
            last = m;
        }
    }
    return out;
}

// n changes give n - 1 distances. The stretch before the first change is left out, and an empty or
// single-element list gives an empty result.
std::vector<std::size_t> intervals(const std::vector<Change>& c) {
    std::vector<std::size_t> out;
    for (std::size_t i = 1; i < c.size(); ++i) {
        out.push_back(c[i].word - c[i - 1].word);
    }
    return out;
}

TEST(Marks, EverySyncTypeStepsTheRightCounterAtTheRightWord) {
    // 3125 words/s (P = 4800 ticks); pulse n rises at n seconds (n >= 1), falls 0.5 s later.
    struct Case {
        int type;
        bool start;
        std::vector<std::size_t> words;
    };
    // The second fall is at tick 37500000, and 37500000 / 4800 = 7812.5, so word 7813 is the first
    // to carry it. The 10000 words end at 3.2 s, which leaves room for three rises and two falls.
    const Case cases[] = {
        {0, false, {}},
        {1, true, {3125, 6250, 9375}}, // rising edge at tick 15000000 = word 3125 exactly
        {2, true, {4688, 7813}},       // first fall at 22500000: first word at or after it
        {3, false, {3125, 6250, 9375}},
        {4, false, {4688, 7813}},
        {5, true, {3125, 6250, 9375}},
        {6, false, {3125, 6250, 9375}},
    };
    const PulseTrain pulses(steady());
    for (const auto& k : cases) {
        SCOPED_TRACE("sync type " + std::to_string(k.type));
        SyncTimeline timeline;
        timeline.set_type(0, k.type);
        MarkCursor cursor(timeline, pulses);
        const auto got = changes(cursor, 10000, 4800);
        // The sizes must agree before the loop, since it indexes `k.words` by the position in
        // `got`.
        ASSERT_EQ(got.size(), k.words.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].word, k.words[i]);
            EXPECT_EQ(got[i].start, k.start);
        }
    }
}

TEST(Marks, ExternalInputWithoutPulsesNeverSteps) {
    // A default-constructed train has no pulses, so even a type that steps on rising edges must
    // leave the mark unchanged for all 20000 words (6.4 s).
    const PulseTrain silent;
    SyncTimeline timeline;
    timeline.set_type(0, 1);
    MarkCursor cursor(timeline, silent);
    EXPECT_TRUE(changes(cursor, 20000, 4800).empty());
}

TEST(Marks, IntSecAt3125WordsPerSecondIsExactlyThatForMinutes) {
    const PulseTrain pulses(steady());
    SyncTimeline timeline;
    timeline.set_type(0, 6);
    MarkCursor cursor(timeline, pulses);
    const auto iv = intervals(changes(cursor, 3125 * 300, 4800));
    // The last word sampled is 937499, one short of the 300 s mark, so the steps at 1 to 299 s are
    // seen: 299 changes, 298 intervals.
    ASSERT_EQ(iv.size(), 298u);
    for (auto n : iv) {
        ASSERT_EQ(n, 3125u);
    }
}

TEST(Marks, RateThatIsNotAWholeNumberGivesCountsDifferingByOne) {
    // Prescaler 64, divider 73: 4736 ticks, 3167.23 words/s.
    const PulseTrain pulses(steady());
    SyncTimeline timeline;
    timeline.set_type(0, 6);
    MarkCursor cursor(timeline, pulses);
    // 316800 words of 4736 ticks last just over 100 s, so the steps of 100 whole seconds fall
    // inside the run.
    const auto c = changes(cursor, 3168 * 100, 4736);
    const auto iv = intervals(c);
    std::size_t low = 0;
    std::size_t high = 0;
    for (auto n : iv) {
        ASSERT_TRUE(n == 3167 || n == 3168) << n;
        (n == 3167 ? low : high)++;
    }
    EXPECT_GT(low, 0u);
    EXPECT_GT(high, 0u);
    // No drift: the k-th change is the first word at or after k seconds.
    for (std::size_t i = 0; i < c.size(); ++i) {
        const std::int64_t second = static_cast<std::int64_t>(i + 1) * kTicksPerSecond;
        // Adding 4735 before dividing rounds up. For the first second 15000000 / 4736 is about
        // 3167.23, giving word 3168; for the next, 6334.46 gives 6335, an interval of 3167.
        EXPECT_EQ(c[i].word, static_cast<std::size_t>((second + 4735) / 4736));
    }
}

TEST(Marks, MissingPulsesGiveMultiplesOfTheNormalCount) {
    SyncInput s = steady();
    s.drop_every = 3; // pulses 3, 6, 9, ... are missing
    const PulseTrain pulses(s);
    SyncTimeline timeline;
    timeline.set_type(0, 3);
    MarkCursor cursor(timeline, pulses);
    const auto iv = intervals(changes(cursor, 3125 * 13, 4800));
    // Pulses 1, 2, 4, 5, 7, 8, 10 and 11 fall inside the run; number 13 would land on word 40625,
    // just past its end. A gap over a missing pulse is two periods, 6250 words.
    const std::vector<std::size_t> want = {3125, 6250, 3125, 6250, 3125, 6250, 3125};
    EXPECT_EQ(iv, want);
}

TEST(Marks, JitterStaysInItsBoundsAndIsReproducible) {
    SyncInput s = steady();
    s.jitter_s = 0.01; // 150000 ticks, 31.25 words
    s.seed = 7;
    const PulseTrain pulses(s);
    SyncTimeline timeline;
    timeline.set_type(0, 4);
    MarkCursor a(timeline, pulses);
    MarkCursor b(timeline, pulses);
    const auto ca = changes(a, 3125 * 200, 4800);
    const auto cb = changes(b, 3125 * 200, 4800);
    ASSERT_EQ(ca.size(), cb.size());
    for (std::size_t i = 0; i < ca.size(); ++i) {
        EXPECT_EQ(ca[i].word, cb[i].word);
    }
    const auto iv = intervals(ca);
    std::size_t differing = 0;
    for (auto n : iv) {
        // Two neighbouring edges can each move 31.25 words in opposite directions, so an interval
        // changes by up to 62.5 words; rounding to whole words makes that 63.
        EXPECT_GE(n, 3125u - 63u);
        EXPECT_LE(n, 3125u + 63u);
        differing += n != 3125 ? 1 : 0;
    }
    EXPECT_GT(differing, iv.size() / 2) << "jitter does not show";

    s.seed = 8;
    const PulseTrain other(s);
    MarkCursor c(timeline, other);
    MarkCursor d(timeline, pulses);
    EXPECT_NE(intervals(changes(c, 3125 * 20, 4800)), intervals(changes(d, 3125 * 20, 4800)))
        << "the seed does not matter";
    // The bound is checked on the pulse train itself too, in ticks: 0.01 s at 15000000 ticks per
    // second is 150000 either way.
    for (std::int64_t n = 1; n < 1000; ++n) {
        ASSERT_LE(std::abs(pulses.jitter(n)), 150000);
    }
}

TEST(Marks, TypeChangeAppliesFromItsTickAndCountersKeepTheirValues) {
    const PulseTrain pulses(steady());
    SyncTimeline timeline;
    timeline.set_type(0, 6);
    MarkCursor cursor(timeline, pulses);
    std::uint32_t m = 0;
    // The last word asked for lies at tick 33595200, about 2.24 s, so the loop stops after the
    // second SEC step and before the type change at 2.5 s.
    for (std::int64_t k = 0; k < 7000; ++k) {
        m = cursor.mark_at(k * 4800);
    }
    EXPECT_EQ(m, 2u); // SEC stepped at 1 s and 2 s
    // Set at 2.5 s while the acquisition runs; the cursor learns of it on refresh.
    timeline.set_type(37500000, 5);
    cursor.refresh();
    std::vector<std::size_t> start_steps;
    // Word numbers go on from where the first loop stopped. The rises at 3, 4 and 5 s land on
    // words 9375, 12500 and 15625, and the run ends at 5.12 s.
    for (std::int64_t k = 7000; k < 16000; ++k) {
        const std::uint32_t next = cursor.mark_at(k * 4800);
        if (next != m) {
            EXPECT_EQ(next & 0xFFFF, 2u) << "SEC moved after the change to INT. START";
            start_steps.push_back(static_cast<std::size_t>(k));
            m = next;
        }
    }
    EXPECT_EQ(start_steps, (std::vector<std::size_t>{9375, 12500, 15625}));
    EXPECT_EQ(m >> 16, 3u);
}

TEST(Marks, CountersWrapAt65535) {
    SyncInput s;
    s.period_s = 0.001;
    s.duty = 0.5;
    const PulseTrain pulses(s);
    SyncTimeline timeline;
    timeline.set_type(0, 3);
    MarkCursor cursor(timeline, pulses);
    // The first query lies 65535 pulses in, so the cursor must count them all in one call. The
    // next pulse must bring the whole mark word to 0: the wrap of SEC must not carry into START in
    // the upper half.
    EXPECT_EQ(cursor.mark_at(pulses.edge(65535, true)), 65535u);
    EXPECT_EQ(cursor.mark_at(pulses.edge(65535, true) + 1), 65535u);
    EXPECT_EQ(cursor.mark_at(pulses.edge(65536, true)), 0u);
    EXPECT_EQ(cursor.mark_at(pulses.edge(65537, true)), 1u);
}

} // namespace

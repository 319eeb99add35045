// A module's summary from its changes: the counted values only, their spread, the values outside
// the band with their times, the verdict's sentence, and the histogram of the text summary.
#include "run/summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "report/report.h"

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
    // Every word its rate owes for the time it received, the last of them just now.
    m.Words = words;
    m.ReceivingS = static_cast<double>(words) / 3125;
    m.LastWordsS = m.ReceivingS;
    return m;
}

// The module received `words` over `seconds`, the last of them at `lastWordsS`.
ModuleResult Received(ModuleResult m, std::int64_t words, double seconds,
                      std::optional<double> lastWordsS) {
    m.Words = words;
    m.ReceivingS = seconds;
    m.LastWordsS = lastWordsS;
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
    EXPECT_EQ(s.Result, Verdict::Fail);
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
        {{}, Expectation{20, 0}, false, "no mark change in 10 s"}, // words came, no change
        {{{10, false}, {20, false}},
         std::nullopt,
         false,
         "no counted mark change in 10 s: 2 changes seen, the first 5 are left out"},
    };
    for (const Case& c : cases) {
        ModuleResult m = Changes(c.changes);
        if (m.Words == 0) {
            m = Received(m, 31250, 10, 10);
        }
        const Summary s = Summarise(m, c.expect, 5, 10);
        EXPECT_EQ(s.Result, c.pass ? Verdict::Pass : Verdict::Fail) << c.reason;
        EXPECT_EQ(s.Reason, c.reason);
    }
    ModuleResult failed = Changes({{10, false}, {20, true}});
    failed.Outcome = {ReceiveEnd::ReceiveFailed, -8};
    const Summary s = Summarise(failed, std::nullopt, 1, 10);
    EXPECT_EQ(s.Result, Verdict::Error) << "a crate-system failure is no sync verdict";
    EXPECT_EQ(s.Failure, s.Reason);
    EXPECT_NE(s.Reason.find("receive failed on slot 2: LTR_Recv: "), std::string::npos) << s.Reason;
    EXPECT_NE(s.Reason.find("(status -8)"), std::string::npos) << s.Reason;
}

// Data that stopped or fell short (a window of the data rule, datarule.h) fails the run whatever
// the marks said before, in a sentence that says where the data ended, or how short it fell.
TEST(Summary, DataThatStopsOrFallsShortFailsTheRun) {
    // Twenty steady marks at 3125 words each, over the first 20 s of the module's time.
    std::vector<std::pair<std::int32_t, bool>> steady = {{1000, false}};
    for (int i = 0; i < 19; ++i) {
        steady.push_back({3125, true});
    }
    const ModuleResult marks = Changes(steady);
    // The window of the rule that fell short: where it began, how long, what it owed and got.
    const auto short_by = [](ModuleResult m, double fromS, double lengthS, std::int64_t owed,
                             std::int64_t received) {
        m.Shortfall = WindowShortfall{fromS, lengthS, {owed, received}};
        return m;
    };
    struct Case {
        ModuleResult module;
        std::optional<Expectation> expect;
        Verdict verdict;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {Received(marks, 62500, 20, 20), Expectation{3125, 0}, Verdict::Pass,
         "all 19 counted values within 3125±0"},
        {short_by(Received(marks, 58592, 20, 19.9), 0, 20, 62500, 58592), Expectation{3125, 0},
         Verdict::Fail, "only 58592 of the 62500 words owed in 20 s at 3125 Hz"},
        {short_by(Received(marks, 58592, 20, 19.9), 12, 2.5, 7812, 0), Expectation{3125, 0},
         Verdict::Fail, "only 0 of the 7812 words owed in 2.5 s from 12.0 s at 3125 Hz"},
        // The stall at 12 s of a 20 s run: the words up to it, then silence.
        {short_by(Received(marks, 12 * 3125, 20, 12.2), 10, 4.5, 14062, 6250), Expectation{3125, 0},
         Verdict::Fail, "no data from 12.0 s to the end of the run"},
        {short_by(Received(marks, 12 * 3125, 20, 12.2), 10, 4.5, 14062, 6250), Expectation{3000, 0},
         Verdict::Fail,
         "no data from 12.0 s to the end of the run; 19 of 19 counted values outside "
         "3000±0"},
        {short_by(Received(Changes({}), 0, 20, std::nullopt), 0, 2, 6250, 0), Expectation{3125, 0},
         Verdict::Fail, "no data in 20 s"},
    };
    for (const Case& c : cases) {
        const Summary s = Summarise(c.module, c.expect, 1, 20);
        EXPECT_EQ(s.Result, c.verdict) << c.reason;
        EXPECT_EQ(s.Reason, c.reason);
        EXPECT_EQ(s.DataShort, c.verdict == Verdict::Fail) << c.reason;
    }

    ModuleResult failed = short_by(Received(marks, 12 * 3125, 20, 12.2), 10, 4.5, 14062, 6250);
    failed.Outcome = {ReceiveEnd::ReceiveFailed, -8};
    EXPECT_EQ(Summarise(failed, Expectation{3125, 0}, 1, 20).Result, Verdict::Error)
        << "the failure that ended the data outranks its shortfall";
}

TEST(Summary, VerdictsRankErrorOverFailOverPass) {
    EXPECT_EQ(Worst(Verdict::Pass, Verdict::Fail), Verdict::Fail);
    EXPECT_EQ(Worst(Verdict::Error, Verdict::Fail), Verdict::Error);
    EXPECT_EQ(Worst(Verdict::Fail, Verdict::Error), Verdict::Error);
    EXPECT_EQ(Worst(Verdict::Pass, Verdict::Pass), Verdict::Pass);
    EXPECT_EQ(ExitStatus(Verdict::Pass), 0);
    EXPECT_EQ(ExitStatus(Verdict::Fail), 1);
    EXPECT_EQ(ExitStatus(Verdict::Error), 3);
    EXPECT_STREQ(VerdictName(Verdict::Error), "error");
}

// The text summary's histogram as (label, count) pairs, and the bars' lengths.
struct TextBars {
    std::vector<std::pair<std::string, std::int32_t>> Bins;
    std::vector<std::size_t> Lengths;
};

TextBars HistogramOfText(const Summary& s) {
    std::ostringstream out;
    WriteTextSummary(out, RunContext{}, s);
    std::istringstream in(out.str());
    TextBars bars;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "histogram of the counted values:") {
            inside = true;
            continue;
        }
        if (!inside || line.rfind("  ", 0) != 0) {
            inside = false;
            continue;
        }
        const auto bar = line.find(" |");
        const auto count = line.rfind(' ');
        const auto label_at = line.find_first_not_of(' ');
        bars.Bins.emplace_back(line.substr(label_at, bar - label_at),
                               std::stoi(line.substr(count + 1)));
        bars.Lengths.push_back(count - bar - 2);
    }
    return bars;
}

// Counted changes with these values, `times` of each (the first change left out).
ModuleResult Counted(const std::vector<std::pair<std::int32_t, int>>& values) {
    std::vector<std::pair<std::int32_t, bool>> changes = {{7, false}};
    for (const auto& [value, times] : values) {
        for (int i = 0; i < times; ++i) {
            changes.emplace_back(value, true);
        }
    }
    return Changes(changes);
}

TEST(TextHistogram, ValuesWithinFortyWordsGetABinPerWordAndEmptyBinsNoLine) {
    using Bins = std::vector<std::pair<std::string, std::int32_t>>;
    // 25 distinct values over exactly 40 words, with a gap: still one word per bin.
    std::vector<std::pair<std::int32_t, int>> values;
    Bins expected;
    for (std::int32_t v = 3100; v < 3124; ++v) {
        values.emplace_back(v, 1);
        expected.emplace_back(std::to_string(v), 1);
    }
    values.emplace_back(3139, 3);
    expected.emplace_back("3139", 3);
    const TextBars bars = HistogramOfText(Summarise(Counted(values), std::nullopt, 1, 10));
    EXPECT_EQ(bars.Bins, expected);
    // The tallest bar is the full width, a single one still shows.
    EXPECT_EQ(bars.Lengths.back(), 40u);
    EXPECT_EQ(bars.Lengths.front(), 13u);

    const TextBars two =
        HistogramOfText(Summarise(Counted({{3125, 5}, {3126, 1}}), std::nullopt, 1, 10));
    EXPECT_EQ(two.Bins, (Bins{{"3125", 5}, {"3126", 1}}));
}

TEST(TextHistogram, ValuesSpreadWiderGetAFortiethOfTheSpreadPerBinLabelledWithItsRange) {
    using Bins = std::vector<std::pair<std::string, std::int32_t>>;
    struct Case {
        std::vector<std::pair<std::int32_t, int>> values;
        Bins bins;
    };
    const std::vector<Case> cases = {
        // 41 words: two per bin.
        {{{3100, 2}, {3101, 1}, {3140, 1}}, {{"3100-3101", 3}, {"3140-3141", 1}}},
        // Missing pulses: 2000 words, 50 per bin, only the three that hold values shown.
        {{{1000, 3}, {1001, 1}, {1049, 1}, {1400, 2}, {2999, 1}},
         {{"1000-1049", 5}, {"1400-1449", 2}, {"2950-2999", 1}}},
    };
    for (const Case& c : cases) {
        const TextBars bars = HistogramOfText(Summarise(Counted(c.values), std::nullopt, 1, 10));
        EXPECT_EQ(bars.Bins, c.bins);
    }
    // Thirty values of their own over a wide spread make thirty lines, none of them empty.
    std::vector<std::pair<std::int32_t, int>> spread;
    for (std::int32_t i = 0; i < 30; ++i) {
        spread.emplace_back(1000 + 100 * i, 1);
    }
    const TextBars bars = HistogramOfText(Summarise(Counted(spread), std::nullopt, 1, 10));
    ASSERT_EQ(bars.Bins.size(), 30u);
    EXPECT_EQ(bars.Bins.front().first, "1000-1072"); // 2901 words over 40 bins: 73 each
    for (const auto& [label, count] : bars.Bins) {
        EXPECT_EQ(count, 1) << label;
    }
}

} // namespace
} // namespace check

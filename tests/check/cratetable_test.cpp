// The crate table on made-up runs: staggered starts and stops, a module that misses marks in the
// middle or stops receiving, counts that differ, rates that are not compared, counters that wrap.
#include "report/cratetable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "cratetable_reference.h"
#include "report/report.h"
#include "run/summary.h"

namespace check {
namespace {

// A module that saw SEC step from `firstSec` on, `count` times, each after `words` words;
// `skip` lists SEC values it missed (its count then spans the gap).
ModuleChanges Module(std::int32_t slot, std::uint16_t firstSec, int count, std::int32_t words,
                     std::vector<std::uint16_t> skip = {}, long double rate = 3125) {
    ModuleChanges m;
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
        // The first change is the partial interval.
        m.Changes.push_back({0, sec, i == 0 ? words / 3 : pending});
        pending = 0;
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
    ModuleChanges dropped = Module(7, 10, 4, 3125);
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

// A recorded run's rows (slot,t_s,start,sec,words,counted), in the order the run delivered them.
struct RecordedRow {
    std::size_t Module = 0;
    ModuleChanges::Change Change;
};

std::vector<RecordedRow> ReadRecorded(const std::string& name, std::vector<std::int32_t>& slots) {
    std::ifstream file(std::string(RECORDED_RUNS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::vector<std::array<long long, 5>> fields;
    std::string line;
    std::getline(file, line); // the header
    while (std::getline(file, line)) {
        std::array<long long, 5> f{};
        std::istringstream in(line);
        std::string cell;
        for (std::size_t i = 0, k = 0; std::getline(in, cell, ','); ++i) {
            if (i != 1 && i != 5) { // neither t_s nor counted
                f[k++] = std::stoll(cell);
            }
        }
        fields.push_back(f);
    }
    for (const auto& f : fields) {
        if (std::find(slots.begin(), slots.end(), f[0]) == slots.end()) {
            slots.push_back(static_cast<std::int32_t>(f[0]));
        }
    }
    std::sort(slots.begin(), slots.end());
    std::vector<RecordedRow> rows;
    for (const auto& f : fields) {
        const auto module =
            static_cast<std::size_t>(std::find(slots.begin(), slots.end(), f[0]) - slots.begin());
        rows.push_back({module,
                        {static_cast<std::uint16_t>(f[1]), static_cast<std::uint16_t>(f[2]),
                         static_cast<std::int32_t>(f[3])}});
    }
    return rows;
}

// The table built as the run goes, from the changes in the batches the run delivered them,
// is the table of all of the run's changes at once, on runs recorded from the emulator: two
// modules with jittering, missing pulses; three, one of whose connection dropped part-way;
// two at 500 marks a second, in batches of many marks.
TEST(CrateTable, BuiltAsTheRunGoesItIsTheTableOfAllChanges) {
    struct Case {
        const char* file;
        std::vector<bool> receivingAtEnd;
    };
    const std::vector<Case> cases = {
        {"dropping.csv", {true, true}},
        {"dropping.csv", {false, true}},
        {"three-dropped.csv", {true, false, true}},
        {"three-dropped.csv", {true, true, true}},
        {"fast.csv", {true, true}},
        {"fast.csv", {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::int32_t> slots;
        const std::vector<RecordedRow> rows = ReadRecorded(c.file, slots);
        ASSERT_EQ(slots.size(), c.receivingAtEnd.size());
        std::vector<ModuleChanges> whole(slots.size());
        for (std::size_t i = 0; i < slots.size(); ++i) {
            whole[i].Slot = slots[i];
            whole[i].RateHz = 3125;
            whole[i].ReceivingAtEnd = c.receivingAtEnd[i];
        }
        CrateTableBuilder builder(slots, std::vector<long double>(slots.size(), 3125));
        for (const RecordedRow& row : rows) {
            builder.Add(row.Module, row.Change.Start, row.Change.Sec, row.Change.Words);
            whole[row.Module].Changes.push_back(row.Change);
        }
        const CrateTable streamed = std::move(builder).Finish(c.receivingAtEnd);
        const check_test::ReferenceTable expected = check_test::ReferenceCrateTable(whole);
        EXPECT_EQ(streamed.Slots, expected.Slots);
        EXPECT_EQ(streamed.Missed, expected.Missed);
        EXPECT_EQ(streamed.Disagreements, expected.Disagreements);
        EXPECT_EQ(streamed.Pass, expected.Pass);
        EXPECT_EQ(streamed.Reason, expected.Reason);
        ASSERT_EQ(streamed.Marks.size(), expected.Marks.size());
        ASSERT_GT(expected.Marks.size(), 5u);
        for (std::size_t m = 0; m < expected.Marks.size(); ++m) {
            const CrateMark got = streamed.Marks[m];
            const CrateMark& want = expected.Marks[m];
            EXPECT_EQ(got.Start, want.Start) << m;
            EXPECT_EQ(got.Sec, want.Sec) << m;
            EXPECT_EQ(got.Words, want.Words) << m;
            EXPECT_EQ(got.Comparable, want.Comparable) << m;
            EXPECT_EQ(got.CountsAgree, want.CountsAgree) << m;
        }
        // The same changes one module after another, as a caller with the whole run has them.
        const CrateTable batch = BuildCrateTable(whole);
        EXPECT_EQ(batch.Reason, expected.Reason);
        EXPECT_EQ(batch.Missed, expected.Missed);
        ASSERT_EQ(batch.Marks.size(), expected.Marks.size());
        for (std::size_t m = 0; m < expected.Marks.size(); ++m) {
            EXPECT_EQ(batch.Marks[m].Comparable, expected.Marks[m].Comparable) << m;
        }
    }
}

// The documents of a recorded run, their long arrays (the marks, the values outside the band)
// printed element by element, are what the whole document prints: with several modules, with
// one, and with arrays left empty.
TEST(Documents, PrintedAsTheyComeTheyAreTheWholeDocument) {
    std::vector<std::int32_t> slots;
    const std::vector<RecordedRow> rows = ReadRecorded("fast.csv", slots);
    std::vector<ModuleResult> modules(slots.size());
    CrateTableBuilder builder(slots, std::vector<long double>(slots.size(), 3125));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        modules[i].Slot = slots[i];
        modules[i].Channels = 1;
        modules[i].RateHz = 3125;
        modules[i].ReceivingAtEnd = true;
    }
    for (const RecordedRow& row : rows) {
        ModuleResult& m = modules[row.Module];
        ChangeRecord c;
        c.Start = row.Change.Start;
        c.Sec = row.Change.Sec;
        c.Words = row.Change.Words;
        c.Counted = m.Changes.size() >= 3;
        c.RunWords = (m.Changes.empty() ? 0 : m.Changes.back().RunWords) + c.Words;
        m.Changes.push_back(c);
        builder.Add(row.Module, c.Start, c.Sec, c.Words);
    }
    const CrateTable table = std::move(builder).Finish({true, true});
    for (std::size_t i = 0; i < table.Marks.size(); ++i) {
        ASSERT_EQ(MarkText(table, i), MarkDocument(table, table.Marks[i]).dump(2)) << i;
    }
    for (const std::optional<Expectation> expect :
         {std::optional(Expectation{4, 0}), std::optional<Expectation>()}) {
        RunContext context;
        context.Crate = "FAST01";
        context.Expected = expect;
        std::vector<Summary> summaries;
        for (const ModuleResult& m : modules) {
            summaries.push_back(Summarise(m, expect, 3, 2));
        }
        const CrateVerdict verdict = JudgeCrate(summaries, table);
        StreamedDocument crate;
        const nlohmann::ordered_json crate_doc =
            CrateDocument(context, summaries, modules, table, verdict, crate);
        std::ostringstream printed;
        crate.Write(printed, crate_doc);
        EXPECT_EQ(printed.str(), DocumentText(crate.Whole(crate_doc)));
        const nlohmann::json parsed = nlohmann::json::parse(printed.str());
        EXPECT_EQ(parsed["crate_table"]["marks"].size(), table.Marks.size());
        EXPECT_EQ(parsed["modules"][0]["outside"].size(),
                  static_cast<std::size_t>(summaries[0].OutsideCount));
        if (expect) {
            EXPECT_GT(summaries[0].OutsideCount, 100);
        }

        StreamedDocument one;
        const nlohmann::ordered_json one_doc =
            ModuleRunDocument(context, summaries[1], modules[1], one);
        std::ostringstream single;
        one.Write(single, one_doc);
        EXPECT_EQ(single.str(), DocumentText(one.Whole(one_doc)));
    }
    const CrateTable empty =
        std::move(CrateTableBuilder({2, 7}, {3125, 3125})).Finish({true, true});
    StreamedDocument none;
    const nlohmann::ordered_json doc = CrateTableDocument(empty, none);
    std::ostringstream printed;
    none.Write(printed, doc);
    EXPECT_EQ(printed.str(), DocumentText(none.Whole(doc)));
    EXPECT_NE(printed.str().find("\"marks\": []"), std::string::npos) << printed.str();
}

} // namespace
} // namespace check

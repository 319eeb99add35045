// The watch's pieces that need no crate: its running aggregates, the reopen backoff, the
// histogram's bounds, the metrics' label texts and the event lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run/summary.h"
#include "watch/backoff.h"
#include "watch/buckets.h"
#include "watch/metrics.h"
#include "watch/metricslabels.h"
#include "watch/utctime.h"
#include "watch/watchevents.h"
#include "watch/watchtally.h"

namespace check {
namespace {

// Outside and counted are separate questions: OnChange answers whether the value lies beyond the
// band, and its second argument says whether the change counts at all. The cases hold both edges
// of the band and the first value past each edge.
TEST(WatchTally, CountsBandMinMaxAndSpansWithoutKeepingChanges) {
    // An expected 3125 with tolerance 1 gives the band 3124 to 3126, both ends included, so 3123
    // and 3127 are the nearest values outside.
    WatchTally tally(Expectation{3125, 1});
    // Left out at the start: seen, never counted, never outside whatever their value.
    EXPECT_FALSE(tally.OnChange(100, false));
    const std::vector<std::pair<std::int32_t, bool>> counted = {
        {3125, false}, {3126, false}, {3124, false}, {3127, true}, {6250, true}, {3123, true}};
    for (const auto& [words, outside] : counted) {
        EXPECT_EQ(tally.OnChange(words, true), outside) << words;
    }
    // Taking the span hands over what has gathered since the last take and starts a new one. The
    // uncounted 100 is among the 7 changes, but had it reached the minimum, Min would be 100 and
    // not 3123.
    WatchSpan span = tally.TakeSpan();
    EXPECT_EQ(span.Changes, 7);
    EXPECT_EQ(span.Counted, 6);
    EXPECT_EQ(span.Outside, 3);
    EXPECT_EQ(span.Min, 3123);
    EXPECT_EQ(span.Max, 6250);

    // The next span starts empty; the totals go on.
    tally.OnChange(3125, true);
    span = tally.TakeSpan();
    EXPECT_EQ(span.Changes, 1);
    EXPECT_EQ(span.Outside, 0);
    EXPECT_EQ(span.Min, 3125);
    EXPECT_EQ(span.Max, 3125);
    // With no change since the last take there is no smallest value, so Min is an empty optional
    // and not a zero that could pass for a measurement.
    const WatchSpan empty = tally.TakeSpan();
    EXPECT_EQ(empty.Changes, 0);
    EXPECT_FALSE(empty.Min);

    // Three spans have been taken by now and none of them reduced the totals: 7 + 1 changes seen,
    // 6 + 1 counted, and the extremes of the first span still stand.
    const WatchTotals& t = tally.Totals();
    EXPECT_EQ(t.Seen, 8);
    EXPECT_EQ(t.Counted, 7);
    EXPECT_EQ(t.Outside, 3);
    EXPECT_EQ(t.Min, 3123);
    EXPECT_EQ(t.Max, 6250);
    // Mean and sample deviation of 3125 3126 3124 3127 6250 3123 3125.
    const std::vector<double> values = {3125, 3126, 3124, 3127, 6250, 3123, 3125};
    // The reference is worked out in two passes over the stored values, while the tally has to
    // reach the same figures without them. The seven values sum to 25000, so the mean is about
    // 3571.43.
    double mean = 0;
    for (const double v : values) {
        mean += v / values.size();
    }
    double squares = 0;
    for (const double v : values) {
        squares += (v - mean) * (v - mean);
    }
    EXPECT_NEAR(t.Mean, mean, 1e-9);
    // The deviation is optional and dereferenced on the next line, so the test has to stop here if
    // it is empty. The divisor is one less than the count, here 6.
    ASSERT_TRUE(t.Stddev());
    EXPECT_NEAR(*t.Stddev(), std::sqrt(squares / (values.size() - 1)), 1e-9);
}

TEST(WatchTally, WithoutExpectationNothingIsOutsideAndFaultsCountByKind) {
    WatchTally tally(std::nullopt);
    EXPECT_FALSE(tally.OnChange(1, true));
    EXPECT_FALSE(tally.OnChange(1000000, true));
    EXPECT_EQ(tally.Totals().Outside, 0);
    tally.OnFault(FaultKind::Receive);
    tally.OnFault(FaultKind::Receive);
    tally.OnFault(FaultKind::Stopped);
    tally.OnReopen();
    const WatchTotals& t = tally.Totals();
    // The fault counters form an array indexed by the enumerator's value, hence the casts. Kinds
    // that never occurred must read 0.
    EXPECT_EQ(t.Faults[static_cast<std::size_t>(FaultKind::Open)], 0);
    EXPECT_EQ(t.Faults[static_cast<std::size_t>(FaultKind::Receive)], 2);
    EXPECT_EQ(t.Faults[static_cast<std::size_t>(FaultKind::Stopped)], 1);
    EXPECT_EQ(t.Faults[static_cast<std::size_t>(FaultKind::Conversion)], 0);
    // The sum runs over the kinds, 2 receive faults and 1 stop. The reopen has a counter of its
    // own and does not enter it.
    EXPECT_EQ(t.FaultCount(), 3);
    EXPECT_EQ(t.Reopens, 1);
    // A tally that has counted nothing has no deviation to give, so the optional is empty.
    EXPECT_FALSE(WatchTally(std::nullopt).Totals().Stddev());
}

TEST(ReopenBackoff, DoublesToThirtySecondsAndStartsOverAfterAMinuteOfGoodData) {
    ReopenBackoff backoff;
    // Each call returns the present delay and prepares the next. After 16 doubling would give 32,
    // so the cap of 30 applies and then holds.
    for (const double expected : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
        EXPECT_DOUBLE_EQ(backoff.Next(), expected);
    }
    backoff.GoodDataFor(59.9); // not yet a minute
    EXPECT_DOUBLE_EQ(backoff.Next(), 30);
    // Sixty seconds is itself enough, the limit being inclusive. The delay then starts over at 1
    // and doubles again, as the second call shows.
    backoff.GoodDataFor(60);
    EXPECT_DOUBLE_EQ(backoff.Next(), 1);
    EXPECT_DOUBLE_EQ(backoff.Next(), 2);
}

bool Has(const std::vector<double>& bounds, double bound) {
    // Exact comparison of doubles is sound here, because the bounds looked for are whole numbers
    // of 32-bit size, which a double holds without rounding.
    return std::find(bounds.begin(), bounds.end(), bound) != bounds.end();
}

// A histogram's bucket counts values up to and including its bound, so with whole words the
// bounds E-1 and E single out E, and E-T-1 and E+T the band.
TEST(Buckets, ExpectedBoundsSingleOutTheValueTheBandAndAMissingMark) {
    struct Case {
        std::int32_t expected;
        std::int32_t tolerance;
    };
    // Tolerance 0 makes E and E+T the same bound, which must then appear once. Expected values 1
    // and 0 push the lower bounds to zero and below. For 625 with tolerance 10 the band is 615 to
    // 635, singled out by the bounds 614 and 635.
    for (const Case c : {Case{3125, 0}, Case{3125, 2}, Case{625, 10}, Case{1, 0}, Case{0, 0},
                         Case{1000000, 1000}}) {
        SCOPED_TRACE(std::to_string(c.expected) + "±" + std::to_string(c.tolerance));
        const std::vector<double> b = ExpectedBuckets(c.expected, c.tolerance);
        ASSERT_FALSE(b.empty());
        EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
        // Looking at neighbours finds every duplicate only because the line before has checked
        // that the bounds are sorted.
        EXPECT_EQ(std::adjacent_find(b.begin(), b.end()), b.end()) << "a bound twice";
        EXPECT_GE(b.front(), 0);
        const double e = c.expected;
        const double t = c.tolerance;
        EXPECT_TRUE(Has(b, e));
        EXPECT_TRUE(Has(b, e + t));
        EXPECT_TRUE(Has(b, e + 1));
        // Bounds below zero are left out, so the lower ones are asked for only where they exist:
        // with E = 0, E-1 would be -1.
        if (e >= 1) {
            EXPECT_TRUE(Has(b, e - 1));
        }
        if (e >= 2) {
            EXPECT_TRUE(Has(b, e - 2));
        }
        if (e - t - 1 >= 0) {
            EXPECT_TRUE(Has(b, e - t - 1));
        }
        // One missing mark doubles the distance between marks, so 3125 becomes 6250 and needs a
        // finite bound at or above it.
        EXPECT_GE(b.back(), 2 * e) << "a missing mark lands below +Inf";
        EXPECT_LE(b.size(), 2 * MaxBuckets) << "bounded whatever the numbers";
    }
}

TEST(Buckets, GivenBoundsAscend) {
    const auto ok = ParseBuckets("0,3000,3125,2147483647");
    ASSERT_TRUE(ok.Value) << ok.Error;
    EXPECT_EQ(*ok.Value, (std::vector<double>{0, 3000, 3125, 2147483647}));
    EXPECT_EQ(ParseBuckets("5,4").Error, "--buckets must ascend: 4 follows 5");
    // The piece between the two commas is empty and is quoted as it stands, so nothing precedes
    // the colon in the message.
    EXPECT_EQ(ParseBuckets("5,,6").Error, "--buckets : not a number");
    std::string many;
    // Running up to and including MaxBuckets gives one bound too many. They ascend, so their
    // number is the only thing to object to.
    for (std::size_t i = 0; i <= MaxBuckets; ++i) {
        many += (i == 0 ? "" : ",") + std::to_string(i);
    }
    EXPECT_EQ(ParseBuckets(many).Error, "--buckets takes at most 64 bounds");
}

TEST(MetricsLabels, SyncTypesAndListenAddresses) {
    const std::vector<std::pair<std::optional<std::int32_t>, const char*>> types = {
        {std::nullopt, "unchanged"},
        {0, "none"},
        {1, "start_up"},
        {2, "start_down"},
        {3, "sec_up"},
        {4, "sec_down"},
        {5, "int_start"},
        {6, "int_sec"},
    };
    for (const auto& [type, label] : types) {
        EXPECT_EQ(SyncTypeLabel(type), label);
    }
    // Among these are a missing port, a port above 65535, trailing text after the port and an IPv6
    // address in brackets.
    for (const char* bad :
         {"", ":", "x", "1.2.3.4:", "1.2.3.4:99999", "[::1]:9464", "a b:1", "1.2.3.4:9x"}) {
        EXPECT_FALSE(MetricsListenAddress(bad)) << bad;
    }
}

TEST(UtcTime, MillisecondsInUtc) {
    using namespace std::chrono;
    // 2026-12-24T16:05:09.007Z
    const sys_days day = year{2026} / December / 24;
    const auto at =
        system_clock::time_point(day + hours(16) + minutes(5) + seconds(9) + milliseconds(7));
    EXPECT_EQ(UtcTimeText(at), "2026-12-24T16:05:09.007Z");
    EXPECT_EQ(UtcTimeText(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    EXPECT_DOUBLE_EQ(EpochSeconds(system_clock::time_point{} + milliseconds(1500)), 1.5);
}

TEST(WatchEvents, LinesAndObjectsSayTheSame) {
    WatchEvent change;
    change.Kind = WatchEventKind::Change;
    change.At = std::chrono::system_clock::time_point{};
    change.Crate = "EMU000001";
    change.Slot = 2;
    change.Words = 6250;
    change.Counted = true;
    change.Outside = true;
    const Expectation band{3125, 0};
    // The escape takes exactly four hex digits, so the last 0 is the tolerance printed after the
    // plus-minus sign.
    EXPECT_EQ(EventLine(Format::Text, band, change),
              "1970-01-01T00:00:00.000Z EMU000001 slot 2 change 6250 words outside 3125\u00B10");
    const auto j = nlohmann::json::parse(EventLine(Format::Jsonl, band, change));
    EXPECT_EQ(j.at("event"), "change");
    EXPECT_EQ(j.at("slot"), 2);
    EXPECT_EQ(j.at("words"), 6250);
    EXPECT_EQ(j.at("outside"), true);

    // The copy keeps the change's words and flags, so the lines below also show that the kind
    // decides which fields are written.
    WatchEvent fault = change;
    fault.Kind = WatchEventKind::Fault;
    fault.Fault = FaultKind::Receive;
    fault.Status = -8;
    fault.Text = "receive failed: LTR_Recv: connection lost (status -8)";
    fault.RetryS = 4;
    EXPECT_EQ(FaultLogLine(fault),
              "ltr11-synch-check: 1970-01-01T00:00:00.000Z EMU000001 slot 2 "
              "receive: receive failed: LTR_Recv: connection lost (status -8)");
    const auto f = nlohmann::json::parse(EventLine(Format::Jsonl, std::nullopt, fault));
    EXPECT_EQ(f.at("kind"), "receive");
    EXPECT_EQ(f.at("status"), -8);
    EXPECT_EQ(f.at("retry_s"), 4);

    WatchEvent report = change;
    report.Kind = WatchEventKind::Report;
    // The values are given by position: changes, counted, minimum, maximum, outside. Reordering
    // the struct's fields would silently change their meaning here.
    report.Span = WatchSpan{60, 55, 3125, 6250, 1};
    EXPECT_EQ(EventLine(Format::Text, band, report),
              "1970-01-01T00:00:00.000Z EMU000001 slot 2: 60 changes, 55 counted, MIN 3125, MAX "
              "6250, 1 outside 3125\u00B10");
    // An empty span keeps the key "min" with a null value, whereas without a band the key
    // "outside" is absent altogether.
    report.Span = WatchSpan{};
    const auto r = nlohmann::json::parse(EventLine(Format::Jsonl, std::nullopt, report));
    EXPECT_TRUE(r.at("min").is_null());
    EXPECT_FALSE(r.contains("outside")) << "no band without --expect";
}

TEST(WatchEventQueue, BoundedWhateverTheReaderDoes) {
    WatchEventQueue queue;
    for (std::size_t i = 0; i < WatchEventQueue::Capacity + 10; ++i) {
        WatchEvent e;
        // The words number the events, so the checks below can tell which ones were kept.
        e.Words = static_cast<std::int32_t>(i);
        queue.Push(e);
    }
    std::size_t dropped = 0;
    const auto taken = queue.Take(dropped);
    EXPECT_EQ(taken.size(), WatchEventQueue::Capacity);
    // When the queue is full the newest events are refused and the oldest stay: 0 to Capacity - 1
    // come out in order and the last ten are only counted.
    EXPECT_EQ(dropped, 10u);
    EXPECT_EQ(taken.front().Words, 0);
    EXPECT_EQ(taken.back().Words, static_cast<std::int32_t>(WatchEventQueue::Capacity - 1));
    // Taking also resets the count of dropped events, so each loss is reported once.
    EXPECT_TRUE(queue.Take(dropped).empty());
    EXPECT_EQ(dropped, 0u);
}

} // namespace
} // namespace check

// The data-stops rule of a fixed run and of a watch, one definition for both: the words a
// module's rate owes for the time it was receiving against the words it delivered. It is judged
// on windows of at least MinWindowS, started afresh after every WindowS of good data, so a crate
// clock a little off the host's never adds up to a shortfall however long the run. A window may
// fall short by a quarter second of words (the start, the block in flight) and one mark
// interval (so a late mark is judged by the marks): the expected count, else the median of the
// intervals seen, at most two seconds of words either way, never widened by --tolerance. A watch
// acts on the first shortfall (the module is reopened); a fixed run judges its last window at
// its end, so data held up and made up before then is no shortfall.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace check {

// A stretch of receiving and what it delivered.
struct DataFlow {
    long double RateHz = 0;
    double ReceivingS = 0;
    std::int64_t Words = 0;
    std::int64_t IntervalWords = 0; // the one mark interval allowed
};

struct DataShortfall {
    std::int64_t Owed = 0;
    std::int64_t Received = 0;
};

// The rule on one stretch.
std::optional<DataShortfall> FindShortfall(const DataFlow& flow);

// The interval a window allows: `expectWords` (--expect), else `medianSeen`, at most two
// seconds of words at `rateHz`.
std::int64_t AllowedInterval(const std::optional<std::int32_t>& expectWords,
                             std::int64_t medianSeen, long double rateHz);

// The median of the intervals seen, 0 with fewer than 3: kept as a count per value, so it holds
// as many entries as there are distinct counts, not one per change.
class IntervalMedian {
public:
    void Add(std::int32_t words);
    std::int64_t Median() const;

private:
    std::map<std::int32_t, std::int64_t> counts_;
    std::int64_t total_ = 0;
};

// A window that fell short: where it began and how long it was (seconds since receiving began),
// and its words.
struct WindowShortfall {
    double FromS = 0;
    double LengthS = 0;
    DataShortfall Words;
};

class DataWindows {
public:
    static constexpr double MinWindowS = 2;
    static constexpr double WindowS = 10;

    DataWindows(long double rateHz, std::optional<std::int32_t> expectWords);

    // Every mark change's count, for the median.
    void OnInterval(std::int32_t words) { median_.Add(words); }
    // After each receive: `atS` seconds since receiving began, `runWords` delivered since then.
    // The current window's shortfall, if it has one; nothing while it is younger than
    // MinWindowS. A window that falls short is not started afresh: it is judged again at the
    // next receive, and holds no shortfall any more once its data is made up.
    std::optional<WindowShortfall> OnBlock(double atS, std::int64_t runWords);
    // At the end of a fixed run: the last window, reaching back to the one before it when it
    // began less than MinWindowS before the end.
    std::optional<WindowShortfall> AtEnd(double atS, std::int64_t runWords) const;

private:
    struct Start {
        double AtS = 0;
        std::int64_t Words = 0;
    };
    std::optional<WindowShortfall> Judge(const Start& from, double atS,
                                         std::int64_t runWords) const;

    long double rate_;
    std::optional<std::int32_t> expect_;
    IntervalMedian median_;
    Start window_;
    Start previous_;
};

} // namespace check

// One watched module's figures, kept as running aggregates so that memory stays the same
// however long a watch runs: totals since the start, MIN/MAX since the last open, and the span
// since the last periodic line. The final summary is made from these alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "run/summary.h"

namespace check {

// What ended a module's receiving in a watch; also the metrics' `kind` label.
enum class FaultKind { Open, Receive, Stopped, Conversion };
inline constexpr std::array<FaultKind, 4> FaultKinds = {FaultKind::Open, FaultKind::Receive,
                                                        FaultKind::Stopped, FaultKind::Conversion};
const char* FaultKindName(FaultKind kind); // "open", "receive", "stopped", "conversion"

// Changes since the last periodic line.
struct WatchSpan {
    std::int64_t Changes = 0; // seen
    std::int64_t Counted = 0;
    std::optional<std::int32_t> Min; // over the counted ones
    std::optional<std::int32_t> Max;
    std::int64_t Outside = 0;
};

struct WatchTotals {
    std::int64_t Seen = 0;
    std::int64_t Counted = 0;
    std::int64_t Outside = 0;
    std::int64_t Words = 0;
    std::optional<std::int32_t> Min; // over every counted change of the watch
    std::optional<std::int32_t> Max;
    double Mean = 0; // of the counted values (Welford's running form)
    double SquaresAboutMean = 0;
    std::array<std::int64_t, FaultKinds.size()> Faults{};
    std::int64_t Reopens = 0;
    std::int64_t FaultCount() const;
    std::optional<double> Stddev() const; // sample deviation, 0 for one value
};

class WatchTally {
public:
    explicit WatchTally(const std::optional<Expectation>& expectation);

    // Returns whether a counted value lies outside the expected band (false when uncounted or
    // without an expectation).
    bool OnChange(std::int32_t words, bool counted);
    void OnWords(std::int64_t words) { totals_.Words += words; }
    void OnFault(FaultKind kind);
    void OnReopen() { ++totals_.Reopens; }

    WatchSpan TakeSpan();
    const WatchTotals& Totals() const { return totals_; }

private:
    std::optional<Expectation> expectation_;
    WatchTotals totals_;
    WatchSpan span_;
};

} // namespace check

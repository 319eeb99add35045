/*
 * Folds each change into two running aggregates, one for the whole watch and one for the span that
 * TakeSpan hands out and restarts. Values are not stored, so Stddev works from a mean and a sum of
 * squares that OnChange updates. Nothing here locks.
 */
#include "watch/watchtally.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace check {

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Open:
        return "open";
    case FaultKind::Receive:
        return "receive";
    case FaultKind::Stopped:
        return "stopped";
    case FaultKind::Conversion:
        return "conversion";
    }
    return "open";
}

std::int64_t WatchTotals::FaultCount() const {
    std::int64_t sum = 0;
    for (const std::int64_t n : Faults) {
        sum += n;
    }
    return sum;
}

std::optional<double> WatchTotals::Stddev() const {
    if (Counted == 0) {
        return std::nullopt;
    }
    // The divisor is Counted - 1, so a single value would give 0 / 0.
    return Counted > 1 ? std::sqrt(SquaresAboutMean / static_cast<double>(Counted - 1)) : 0.0;
}

WatchTally::WatchTally(const std::optional<Expectation>& expectation) : expectation_(expectation) {}

namespace {

void Widen(std::optional<std::int32_t>& min, std::optional<std::int32_t>& max, std::int32_t v) {
    min = min ? std::min(*min, v) : v;
    max = max ? std::max(*max, v) : v;
}

} // namespace

bool WatchTally::OnChange(std::int32_t words, bool counted) {
    ++totals_.Seen;
    ++span_.Changes;
    if (!counted) {
        return false;
    }
    ++totals_.Counted;
    ++span_.Counted;
    Widen(totals_.Min, totals_.Max, words);
    Widen(span_.Min, span_.Max, words);
    const double delta = words - totals_.Mean;
    totals_.Mean += delta / static_cast<double>(totals_.Counted);
    // Needs the mean from before and after this value. For 10 then 14: delta 4, mean 12, sum 4 * 2
    // = 8, deviation sqrt(8), about 2.83.
    totals_.SquaresAboutMean += delta * (words - totals_.Mean);
    const bool outside = expectation_ && !expectation_->Holds(words);
    if (outside) {
        ++totals_.Outside;
        ++span_.Outside;
    }
    return outside;
}

void WatchTally::OnFault(FaultKind kind) {
    // The enumerator is the index, so a new kind must also enter FaultKinds, which sizes the
    // array.
    ++totals_.Faults[static_cast<std::size_t>(kind)];
}

WatchSpan WatchTally::TakeSpan() {
    return std::exchange(span_, {});
}

} // namespace check

/*
 * Judges whether a module delivered the words its rate owes. OnBlock and AtEnd measure from a
 * window's start to now, Judge turns that stretch into a DataFlow with the interval allowance, and
 * FindShortfall decides. The running median feeds the allowance when no count is expected.
 */
#include "engine/datarule.h"

#include <algorithm>
#include <cmath>

namespace check {

namespace {

constexpr long double AllowedStartS = 0.25L;
constexpr long double LongestIntervalS = 2;

} // namespace

std::optional<DataShortfall> FindShortfall(const DataFlow& flow) {
    const long double rate = flow.RateHz;
    if (!(rate > 0)) {
        return std::nullopt;
    }
    const auto owed = static_cast<std::int64_t>(std::floor(rate * flow.ReceivingS));
    const auto allowance =
        static_cast<std::int64_t>(std::ceil(rate * AllowedStartS)) + flow.IntervalWords;
    // At 1000 Hz over 10 s, 10000 words are owed; with an interval of 1000 the allowance is 1250,
    // so 8750 words pass and 8749 do not. No words at all is a shortfall even within the
    // allowance.
    if (flow.Words > 0 && owed - flow.Words <= allowance) {
        return std::nullopt;
    }
    return DataShortfall{owed, flow.Words};
}

std::int64_t AllowedInterval(const std::optional<std::int32_t>& expectWords,
                             std::int64_t medianSeen, long double rateHz) {
    const auto longest = static_cast<std::int64_t>(std::ceil(rateHz * LongestIntervalS));
    return std::min(expectWords ? std::int64_t{*expectWords} : medianSeen, longest);
}

void IntervalMedian::Add(std::int32_t words) {
    ++counts_[words];
    ++total_;
}

std::int64_t IntervalMedian::Median() const {
    if (total_ < 3) {
        return 0;
    }
    // The lower middle value for an even count: the allowance errs on the strict side.
    const std::int64_t wanted = (total_ - 1) / 2;
    std::int64_t passed = 0;
    for (const auto& [words, count] : counts_) {
        passed += count;
        if (passed > wanted) {
            return words;
        }
    }
    return counts_.rbegin()->first;
}

DataWindows::DataWindows(long double rateHz, std::optional<std::int32_t> expectWords)
    : rate_(rateHz), expect_(expectWords) {}

std::optional<WindowShortfall> DataWindows::Judge(const Start& from, double atS,
                                                  std::int64_t runWords) const {
    DataFlow flow;
    flow.RateHz = rate_;
    flow.ReceivingS = atS - from.AtS;
    flow.Words = runWords - from.Words;
    flow.IntervalWords = AllowedInterval(expect_, median_.Median(), rate_);
    const auto shortfall = FindShortfall(flow);
    if (!shortfall) {
        return std::nullopt;
    }
    return WindowShortfall{from.AtS, flow.ReceivingS, *shortfall};
}

std::optional<WindowShortfall> DataWindows::OnBlock(double atS, std::int64_t runWords) {
    if (atS - window_.AtS < MinWindowS) {
        return std::nullopt;
    }
    // Returning before the restart below keeps the window's start, so late data can still make up
    // the shortfall.
    if (auto shortfall = Judge(window_, atS, runWords)) {
        return shortfall;
    }
    if (atS - window_.AtS >= WindowS) {
        previous_ = window_;
        window_ = Start{atS, runWords};
    }
    return std::nullopt;
}

// A run that ends at 11.5 s, with a window begun at 10 s, is judged from the previous start.
// Before the first restart both starts are zero, so a shorter run is judged whole.
std::optional<WindowShortfall> DataWindows::AtEnd(double atS, std::int64_t runWords) const {
    return Judge(atS - window_.AtS < MinWindowS ? previous_ : window_, atS, runWords);
}

} // namespace check

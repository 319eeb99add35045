/*
 * Converts between the words a module delivers and clock ticks, with lost conversions counted in.
 * The loss list is ordered by from_word, each entry holding the total lost before that word, so a
 * word's conversion is its index plus the total of its stretch. lose() extends the list, and the
 * lookups search it by halves.
 */
#include "crateemu/sample_times.h"

#include <algorithm>

namespace crateemu {

SampleTimes::SampleTimes(const Oscillator& clock, std::int64_t start_tick, std::int64_t period)
    // The first whole own tick the module reaches at a crate tick >= start.
    : clock_(&clock), first_(clock.floor_at(start_tick - 1) + 1), period_(period), losses_{{0, 0}} {
}

std::uint64_t SampleTimes::words_below(std::int64_t conversions) const {
    if (conversions <= 0) {
        return 0;
    }
    const auto c = static_cast<std::uint64_t>(conversions);
    if (losses_.size() == 1 && losses_.front().lost == 0) {
        return c;
    }
    // The last stretch whose first word is below c; the words of it below c, and all before.
    auto it = std::partition_point(losses_.begin(), losses_.end(),
                                   [c](const Loss& l) { return l.from_word + l.lost < c; });
    // Conversions lost ahead of word 0: with {0, 5} and c = 3 there is no word yet.
    if (it == losses_.begin()) {
        return 0;
    }
    const Loss& stretch = *(it - 1);
    const std::uint64_t below = c - stretch.lost;
    // With {0, 0}, {10, 3} conversions 10 to 12 are lost: c = 12 gives min(12, 10) = 10 words, c =
    // 14 gives 14 - 3 = 11.
    return it == losses_.end() ? below : std::min(below, it->from_word);
}

std::int64_t SampleTimes::conversion_of(std::uint64_t w) const {
    auto it = std::partition_point(losses_.begin(), losses_.end(),
                                   [w](const Loss& l) { return l.from_word <= w; });
    return static_cast<std::int64_t>(w + (it - 1)->lost);
}

std::int64_t SampleTimes::tick_of(std::uint64_t w) const {
    return clock_->first_reaching(first_ + conversion_of(w) * period_);
}

std::int64_t SampleTimes::ready_tick(std::uint64_t w) const {
    return clock_->first_reaching(first_ + (conversion_of(w) + 1) * period_);
}

std::optional<std::uint64_t> SampleTimes::lose(std::int64_t tick, std::uint64_t count,
                                               std::uint64_t not_before) {
    // Not before the last entry, or the searches would meet an unsorted list.
    const std::uint64_t from = std::max({words_before(tick), not_before, losses_.back().from_word});
    if (from == losses_.back().from_word) {
        losses_.back().lost += count;
    } else if (losses_.size() >= kMaxLosses) {
        return std::nullopt;
    } else {
        losses_.push_back({from, losses_.back().lost + count});
    }
    return from;
}

} // namespace crateemu

/*
 * Works out at which ticks the edges of a periodic pulse signal fall, with jitter, dropped pulses
 * and optionally a drifting clock. Searches hand out pulse numbers from 1 up, and an edge's time
 * is computed afresh from its number, so no position is kept between calls. The clock is read
 * through a pointer and must outlive the train and its copies.
 */
#include "crateemu/pulse_train.h"

#include <algorithm>
#include <cmath>

#include "crateemu/oscillator.h"

namespace crateemu {
namespace {

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

PulseTrain::PulseTrain(const SyncInput& input, const Oscillator* clock)
    : period_(std::llround(input.period_s * static_cast<double>(kTicksPerSecond))),
      high_(std::llround(input.period_s * input.duty * static_cast<double>(kTicksPerSecond))),
      jitter_ticks_(input.jitter_s * static_cast<double>(kTicksPerSecond)),
      drop_every_(input.drop_every), seed_(input.seed), clock_(clock) {
    // The period is clamped first because the high time is then held to 1..period - 1, leaving at
    // least one tick for each level.
    if (period_ < 2) {
        period_ = 2;
    }
    if (high_ < 1) {
        high_ = 1;
    }
    if (high_ >= period_) {
        high_ = period_ - 1;
    }
}

std::int64_t PulseTrain::jitter(std::int64_t pulse) const {
    if (jitter_ticks_ <= 0.0) {
        return 0;
    }
    // Depends on seed and pulse number alone, so a pulse gets the same shift however often or in
    // whatever order it is asked for.
    const std::uint64_t r = splitmix64(seed_ ^ splitmix64(static_cast<std::uint64_t>(pulse)));
    const double unit = static_cast<double>(r >> 11) * 0x1.0p-53; // [0, 1)
    return std::llround((2.0 * unit - 1.0) * jitter_ticks_);
}

std::int64_t PulseTrain::edge(std::int64_t pulse, bool rising) const {
    // Both edges take the same jitter, which keeps the high time constant in own time.
    const std::int64_t own = pulse * period_ + jitter(pulse) + (rising ? 0 : high_);
    return clock_ == nullptr ? own : clock_->first_reaching(own);
}

std::int64_t PulseTrain::first_at_or_after(std::int64_t from, bool rising) const {
    if (silent()) {
        return 0;
    }
    const std::int64_t own = clock_ == nullptr ? from : clock_->floor_at(from);
    // Jitter is below half a period, so the answer is within two pulses of this estimate.
    std::int64_t n = (own - (rising ? 0 : high_)) / period_ - 1;
    if (n < 1) {
        n = 1;
    }
    // This only steps up, so the estimate must start low: period 100, high 30, falling edge from
    // 1000 without jitter starts at 8 and ends at 10 (1030).
    while (edge(n, rising) < from) {
        ++n;
    }
    while (dropped(n)) {
        ++n;
    }
    return n;
}

std::int64_t PulseTrain::next_after(std::int64_t pulse) const {
    std::int64_t n = pulse + 1;
    while (dropped(n)) {
        ++n;
    }
    return n;
}

PulseTrain PulseTrain::withholding(std::int64_t from, std::uint32_t count, std::int64_t& first,
                                   std::int64_t& last) const {
    PulseTrain t = *this;
    first = last = 0;
    if (silent() || count == 0) {
        return t;
    }
    first = first_at_or_after(from, true);
    last = first;
    // Pulses already dropped don't count: from 5 with 6 dropped, a count of 3 gives last = 8.
    for (std::uint32_t i = 1; i < count; ++i) {
        last = next_after(last);
    }
    std::vector<Range> kept;
    for (const Range& r : withheld_) {
        if (r.end > first) {
            kept.push_back(r);
        }
    }
    // The pulses between already withheld ones and these are withheld too: merge.
    if (!kept.empty() && kept.back().end >= first) {
        kept.back().end = std::max(kept.back().end, last + 1);
    } else {
        kept.push_back({first, last + 1});
    }
    t.withheld_ = std::move(kept);
    return t;
}

} // namespace crateemu

// The crate's external sync input as a pulse train. Pulse n (n >= 1) rises when the source's
// own time reaches n x period + jitter(n) and falls when it reaches duty x period more; the
// jitter of a pulse is drawn from (seed, n) alone, so any pulse can be computed without
// replaying the ones before. The source's own time is its oscillator's (crate ticks of an ideal
// 15 MHz clock when it has none); edges are the crate ticks at which it gets there.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "crateemu/scenario.h"

namespace crateemu {

class Oscillator;

inline constexpr std::int64_t kTicksPerSecond = 15000000;
inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

class PulseTrain {
public:
    PulseTrain() = default; // no input connected: no edges at all
    // `clock` (null: ideal) must outlive the train and its copies.
    explicit PulseTrain(const SyncInput& input, const Oscillator* clock = nullptr);

    bool silent() const { return period_ == 0; }
    std::int64_t edge(std::int64_t pulse, bool rising) const;
    bool dropped(std::int64_t pulse) const {
        if (drop_every_ != 0 && pulse % static_cast<std::int64_t>(drop_every_) == 0) {
            return true;
        }
        for (const Range& r : withheld_) {
            if (pulse >= r.first && pulse < r.end) {
                return true;
            }
        }
        return false;
    }
    // The same train with the next `count` present pulses rising at or after `from` missing as
    // well; sets first and last to those pulses' numbers. Withheld pulses wholly before `from`
    // are forgotten, so a train changed again and again stays small.
    PulseTrain withholding(std::int64_t from, std::uint32_t count, std::int64_t& first,
                           std::int64_t& last) const;
    // The first pulse present whose edge of that kind lies at or after `from`; 0 when silent.
    std::int64_t first_at_or_after(std::int64_t from, bool rising) const;
    // The next pulse present after `pulse`.
    std::int64_t next_after(std::int64_t pulse) const;

    std::int64_t period_ticks() const { return period_; }
    // In ticks of the source's own time.
    std::int64_t jitter(std::int64_t pulse) const;

private:
    struct Range {
        std::int64_t first; // pulse numbers [first, end)
        std::int64_t end;
    };

    std::int64_t period_ = 0;
    std::int64_t high_ = 0;
    double jitter_ticks_ = 0.0;
    std::uint32_t drop_every_ = 0;
    std::uint64_t seed_ = 0;
    const Oscillator* clock_ = nullptr;
    std::vector<Range> withheld_; // pulses missing on demand, beyond drop_every
};

} // namespace crateemu

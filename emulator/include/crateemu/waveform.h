// The signal on an LTR11 input as a function of crate time. A WaveGenerator samples one
// waveform at evenly spaced ticks with a 64-bit phase accumulator and a sine table, so a word
// costs a few additions; wave_volts() is the same function evaluated directly.
#pragma once

#include <cstdint>

#include "crateemu/scenario.h"

namespace crateemu {

// Volts of the waveform at tick (15 MHz base clock since the server started).
double wave_volts(const Waveform& wave, std::int64_t tick);

class WaveGenerator {
public:
    WaveGenerator(const Waveform& wave, std::int64_t first_tick, std::int64_t step_ticks);
    // Volts at the current tick; then moves one step on.
    double next() {
        const double v = offset_ + amplitude_ * shape(kind_, phase_);
        phase_ += step_;
        return v;
    }
    // -1..1 over one cycle; phase is the fraction of the cycle times 2^64.
    static double shape(Waveform::Kind kind, std::uint64_t phase);

private:
    Waveform::Kind kind_;
    double amplitude_;
    double offset_;
    std::uint64_t phase_;
    std::uint64_t step_;
};

} // namespace crateemu

// The signal on an LTR11 input as a function of crate time. A WaveGenerator samples one
// waveform at evenly spaced ticks with a 64-bit phase accumulator and a sine table, so a word
// costs a few additions; wave_volts() is the same function evaluated directly.
#pragma once

#include <array>
#include <cstdint>

#include "crateemu/scenario.h"

namespace crateemu {

inline constexpr int kSineTableBits = 12;
// sin(2 pi i / 4096) for i = 0..4096; filled before main runs.
extern const std::array<double, (std::size_t{1} << kSineTableBits) + 1> kSineTable;
// 1 / |kSineTable[i + 1] - kSineTable[i]| for i = 0..4095 (a large number where they are equal):
// a segment's steps per code from a multiplication, where they only guide a guess.
extern const std::array<double, std::size_t{1} << kSineTableBits> kSineRiseInverse;

// Volts of the waveform at tick (15 MHz base clock since the server started).
double wave_volts(const Waveform& wave, std::int64_t tick);

class WaveGenerator {
public:
    WaveGenerator(const Waveform& wave, std::int64_t first_tick, std::int64_t step_ticks);
    // Volts at the current tick; then moves one step on.
    double next() {
        const double v = value_at(phase_);
        phase_ += step_;
        return v;
    }
    // What next() gives at `phase`; a caller that steps the phase itself stays exact with this.
    double value_at(std::uint64_t phase) const {
        return offset_ + amplitude_ * shape(kind_, phase);
    }
    // Moves n steps on without evaluating (the phase wraps exactly as n calls of next()).
    void skip(std::uint64_t n) { phase_ += step_ * n; }

    Waveform::Kind kind() const { return kind_; }
    double amplitude() const { return amplitude_; } // 0 for Dc
    double offset() const { return offset_; }
    std::uint64_t phase() const { return phase_; }
    std::uint64_t step() const { return step_; }
    // -1..1 over one cycle; phase is the fraction of the cycle times 2^64.
    static double shape(Waveform::Kind kind, std::uint64_t phase) {
        switch (kind) {
        case Waveform::Kind::Dc:
            return 1.0;
        case Waveform::Kind::Sine: {
            const auto i = static_cast<std::size_t>(phase >> (64 - kSineTableBits));
            const double f = static_cast<double>((phase << kSineTableBits) >> 11) * 0x1.0p-53;
            return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * f;
        }
        case Waveform::Kind::Square:
            return (phase >> 63) == 0 ? 1.0 : -1.0;
        case Waveform::Kind::Ramp:
            return static_cast<double>(phase >> 11) * 0x1.0p-52 - 1.0;
        }
        return 0.0;
    }

private:
    Waveform::Kind kind_;
    double amplitude_;
    double offset_;
    std::uint64_t phase_;
    std::uint64_t step_;
};

} // namespace crateemu

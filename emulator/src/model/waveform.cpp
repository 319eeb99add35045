/*
 * Builds the sine table with the inverse rise of each segment, and turns times in ticks into wave
 * phases. A phase is the fraction of a cycle scaled to 2^64, so sums wrap by themselves at a whole
 * cycle. WaveGenerator starts from such a phase and a phase step, while wave_volts works out a
 * single tick directly.
 */
#include "crateemu/waveform.h"

#include <array>
#include <cmath>
#include <numbers>

#include "crateemu/pulse_train.h"

namespace crateemu {

const std::array<double, (std::size_t{1} << kSineTableBits) + 1> kSineTable = [] {
    std::array<double, (std::size_t{1} << kSineTableBits) + 1> t{};
    // The extra last entry closes the cycle, so segment i can read entry i + 1 without wrapping.
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) /
                        static_cast<double>(std::size_t{1} << kSineTableBits));
    }
    return t;
}();

// Defined after kSineTable in this file: initialised after it.
const std::array<double, std::size_t{1} << kSineTableBits> kSineRiseInverse = [] {
    std::array<double, std::size_t{1} << kSineTableBits> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double rise = std::fabs(kSineTable[i + 1] - kSineTable[i]);
        // A segment with next to no rise gets the bound 2^64 instead of a division by zero.
        t[i] = rise > 0x1.0p-64 ? 1.0 / rise : 0x1.0p64;
    }
    return t;
}();

namespace {

// Fraction of a cycle after `ticks` at `hz`, as a 64-bit fixed-point phase.
std::uint64_t phase_of(double hz, std::int64_t ticks) {
    const long double cycles =
        static_cast<long double>(hz) * static_cast<long double>(ticks) / kTicksPerSecond;
    long double frac = cycles - std::floor(cycles);
    if (frac < 0.0L) {
        frac = 0.0L;
    }
    const long double scaled = std::ldexp(frac, 64);
    // A tiny negative cycle count can round to a fraction of 1, and 2^64 does not fit the integer.
    // 2.25 cycles give 2^62.
    return scaled >= 18446744073709551615.0L ? ~std::uint64_t{0}
                                             : static_cast<std::uint64_t>(scaled);
}

} // namespace

WaveGenerator::WaveGenerator(const Waveform& wave, std::int64_t first_tick, std::int64_t step_ticks)
    : kind_(wave.kind), amplitude_(wave.kind == Waveform::Kind::Dc ? 0.0 : wave.amplitude),
      offset_(wave.offset), phase_(phase_of(wave.frequency_hz, first_tick)),
      step_(phase_of(wave.frequency_hz, step_ticks)) {}

double wave_volts(const Waveform& wave, std::int64_t tick) {
    if (wave.kind == Waveform::Kind::Dc) {
        return wave.offset;
    }
    return wave.offset +
           wave.amplitude * WaveGenerator::shape(wave.kind, phase_of(wave.frequency_hz, tick));
}

} // namespace crateemu

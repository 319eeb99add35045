// An oscillator of the crate system (a module's ADC clock, the crate's sync input, the crate's
// own mark clock) against the true time base, crate ticks. Its own time at crate tick t, from
// the start of the segment it is in (tick t0, own time F0 there), is
//   F(t) = F0 + dt + (p x dt + d x dt^2 / (2 x H)) x 1e-6,   dt = t - t0, H = ticks per hour,
// for an error of p ppm and a drift of d ppm per hour, both held as whole thousandths of a ppm.
// The error follows the drift only while it stays within +-kMaxClockMilliPpm; from the last
// tick within that on it holds. Own time is kept exact: whole ticks and a remainder over one
// common denominator, so counts derived from it are integers anyone can work out. A change of
// error or drift starts a new segment at the tick of the change from F's exact value there: the
// oscillator's own time is continuous, only its rate changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crateemu/pulse_train.h"

namespace crateemu {

// Exact own times need more than 64 bits (see oscillator.cpp); GCC and Clang have this type on
// every 64-bit target we build for.
__extension__ typedef __int128 Int128;

inline constexpr std::int64_t kTicksPerHour = kTicksPerSecond * 3600;
// Changes of one oscillator over a server's life (each keeps a small segment).
inline constexpr std::size_t kMaxClockChanges = 100000;

// "+12.500 ppm, drift -0.250 ppm/h"
std::string clock_error_text(const ClockError& e);

class Oscillator {
public:
    // The common denominator of own time's fractional part: 2 x H x 1e9.
    static constexpr Int128 kDenominator = Int128{2} * kTicksPerHour * 1000000000;

    explicit Oscillator(ClockError error = {});

    // From `tick` on (a tick before the last change counts as that change's). False, and
    // nothing changed, once kMaxClockChanges changes have been made.
    bool set(std::int64_t tick, ClockError error);
    // The error last set.
    ClockError error() const { return last_.error; }

    // floor(F(tick)).
    std::int64_t floor_at(std::int64_t tick) const;
    // The least tick t with F(t) >= own.
    std::int64_t first_reaching(std::int64_t own) const;

private:
    struct Segment {
        std::int64_t start; // crate tick
        std::int64_t whole; // floor(F(start))
        Int128 remainder;   // F(start) - whole, over kDenominator: 0 <= remainder < it
        Int128 slope;       // 2 H p: the error's part of own time's rate, over kDenominator
        Int128 curve;       // d: the drift's part
        std::int64_t held;  // from start + held on the error holds (the drift has stopped)
        Int128 held_excess; // excess(held)
        Int128 held_slope;  // slope + 2 curve held
        ClockError error;
        bool plain; // no error: F(t) = F(start) + dt
    };

    static Segment make_segment(std::int64_t start, std::int64_t whole, Int128 remainder,
                                ClockError error);
    // (F(start + dt) - F(start) - dt) x kDenominator.
    static Int128 excess(const Segment& s, std::int64_t dt);
    const Segment& segment_at(std::int64_t tick) const;
    // The last segment whose own time at its start lies below `own` (the first when none does).
    const Segment& segment_before_own(std::int64_t own) const;

    std::vector<Segment> segments_;
    // A copy of the last segment, which nearly every question is about, in the object itself:
    // one cache line fewer to fetch for a rack of streams, each asking once per wake-up.
    Segment last_;
};

// Floor of a / b for b > 0, whatever the sign of a.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

} // namespace crateemu

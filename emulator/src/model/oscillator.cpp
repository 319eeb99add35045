// Own time is whole + dt + (remainder + excess(dt)) / D with excess(dt) = dt (2 H p + d dt) while
// the drift lasts: every term fits an Int128 for any dt of an int64 (|2 H p| <= 1.1e17, and the
// drift stops before d dt passes that), and dt x D is never formed, so nothing here rounds.
#include "crateemu/oscillator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace crateemu {
namespace {

constexpr Int128 kD = Oscillator::kDenominator;

// Floor of a / b for b > 0.
Int128 floor_div128(Int128 a, Int128 b) {
    const Int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::string milli_text(std::int64_t milli) {
    const std::int64_t magnitude = milli < 0 ? -milli : milli;
    char text[40];
    std::snprintf(text, sizeof text, "%c%lld.%03lld", milli < 0 ? '-' : '+',
                  static_cast<long long>(magnitude / 1000),
                  static_cast<long long>(magnitude % 1000));
    return text;
}

} // namespace

std::string clock_error_text(const ClockError& e) {
    return milli_text(e.milli_ppm) + " ppm, drift " + milli_text(e.milli_ppm_per_hour) + " ppm/h";
}

Oscillator::Oscillator(ClockError error) : last_(make_segment(0, 0, 0, error)) {
    segments_.push_back(last_);
}

Oscillator::Segment Oscillator::make_segment(std::int64_t start, std::int64_t whole,
                                             Int128 remainder, ClockError error) {
    Segment s{};
    s.start = start;
    s.whole = whole;
    s.remainder = remainder;
    s.error = error;
    s.slope = Int128{2} * kTicksPerHour * error.milli_ppm;
    s.curve = error.milli_ppm_per_hour;
    s.plain = error.ideal();
    s.held = kNever;
    if (error.milli_ppm_per_hour != 0) {
        // The last tick at which the error, p + d dt / H, is still within the limit.
        const std::int64_t limit =
            error.milli_ppm_per_hour > 0 ? kMaxClockMilliPpm : -kMaxClockMilliPpm;
        s.held = (limit - error.milli_ppm) * kTicksPerHour / error.milli_ppm_per_hour;
        s.held_excess = Int128{s.held} * (s.slope + s.curve * s.held);
        s.held_slope = s.slope + 2 * s.curve * s.held;
    }
    return s;
}

Int128 Oscillator::excess(const Segment& s, std::int64_t dt) {
    if (dt < 0) {
        return s.slope * dt; // before the first segment: no drift backwards
    }
    if (dt <= s.held) {
        return Int128{dt} * (s.slope + s.curve * dt);
    }
    return s.held_excess + Int128{dt - s.held} * s.held_slope;
}

const Oscillator::Segment& Oscillator::segment_at(std::int64_t tick) const {
    if (tick >= last_.start) {
        return last_;
    }
    // Before the last segment's start: with one segment only a tick before the clock's start
    // (a sample time asked for before the stream began), which the first segment serves.
    if (segments_.size() < 2 || tick < segments_[1].start) {
        return segments_.front();
    }
    const auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                     [](std::int64_t t, const Segment& s) { return t < s.start; });
    return *(it - 1);
}

const Oscillator::Segment& Oscillator::segment_before_own(std::int64_t own) const {
    if (last_.whole < own) {
        return last_;
    }
    const auto it = std::partition_point(segments_.begin(), segments_.end(),
                                         [own](const Segment& s) { return s.whole < own; });
    return it == segments_.begin() ? segments_.front() : *(it - 1);
}

bool Oscillator::set(std::int64_t tick, ClockError error) {
    Segment& last = segments_.back();
    tick = std::max(tick, last.start);
    if (tick == last.start) {
        last = make_segment(last.start, last.whole, last.remainder, error);
    } else if (segments_.size() > kMaxClockChanges) {
        return false;
    } else {
        const std::int64_t dt = tick - last.start;
        const Int128 fraction = last.remainder + excess(last, dt);
        const Int128 carry = floor_div128(fraction, kD);
        segments_.push_back(make_segment(tick, last.whole + dt + static_cast<std::int64_t>(carry),
                                         fraction - carry * kD, error));
    }
    last_ = segments_.back();
    return true;
}

std::int64_t Oscillator::floor_at(std::int64_t tick) const {
    const Segment& s = segment_at(tick);
    const std::int64_t dt = tick - s.start;
    if (s.plain) {
        return s.whole + dt; // 0 <= remainder < D
    }
    return s.whole + dt + static_cast<std::int64_t>(floor_div128(s.remainder + excess(s, dt), kD));
}

std::int64_t Oscillator::first_reaching(std::int64_t own) const {
    const Segment& s = segment_before_own(own);
    const std::int64_t ahead = own - s.whole; // own time to go from the segment's start
    if (s.plain) {
        return s.start + ahead;
    }
    // The least dt with (dt - ahead) D + remainder + excess(dt) >= 0. An estimate in long double
    // (the rate is within 0.1 % of one, so two steps settle it to a tick or so), then exact steps.
    const auto gap = [&](std::int64_t dt) {
        return Int128{dt - ahead} * kD + s.remainder + excess(s, dt);
    };
    const long double target =
        static_cast<long double>(ahead) - static_cast<long double>(s.remainder) / kD;
    long double estimate = target;
    for (int i = 0; i < 3; ++i) {
        estimate = target - static_cast<long double>(excess(s, std::llround(estimate))) / kD;
    }
    std::int64_t dt = std::llround(estimate);
    for (int i = 0; i < 4; ++i) {
        const auto jump = static_cast<std::int64_t>(gap(dt) / kD);
        if (jump == 0) {
            break;
        }
        dt -= jump;
    }
    while (gap(dt) < 0) {
        ++dt;
    }
    while (gap(dt - 1) >= 0) {
        --dt;
    }
    return s.start + dt;
}

} // namespace crateemu

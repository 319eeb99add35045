// Crate time: ticks of the 15 MHz base clock since the server started, at `speed` times real
// time. Read from the monotonic clock, so it never goes back.
#pragma once

#include <chrono>
#include <cstdint>

namespace crateemu {

// Wake-ups of a paced acquisition, on one grid from the clock's epoch for every acquisition of
// the server; each sends what the clock says is owed by then.
inline constexpr auto kPacedWakeInterval = std::chrono::milliseconds(20);

class PacingClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit PacingClock(double speed) : speed_(speed), epoch_(Clock::now()) {}
    void reset_epoch() { epoch_ = Clock::now(); }

    bool paced() const { return speed_ > 0.0; }
    double speed() const { return speed_; }
    Clock::time_point epoch() const { return epoch_; }
    std::int64_t ticks_at(Clock::time_point t) const {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - epoch_).count();
        if (ns <= 0) {
            return 0;
        }
        // 15 ticks per microsecond; double keeps 53 bits, exact for centuries of crate time.
        return static_cast<std::int64_t>(static_cast<double>(ns) * 0.015 * speed_);
    }
    std::int64_t ticks() const { return ticks_at(Clock::now()); }
    // When crate time reaches `seconds` (of crate time); unpaced: that many real seconds. Never,
    // as far as a timer is concerned, when a tiny speed puts it beyond what the clock can hold.
    Clock::time_point when(double seconds) const {
        const double real = paced() ? seconds / speed_ : seconds;
        const double left =
            std::chrono::duration<double>(Clock::time_point::max() - epoch_).count();
        if (!(real < left / 2.0)) {
            return Clock::time_point::max();
        }
        return epoch_ +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(real));
    }

private:
    double speed_;
    Clock::time_point epoch_;
};

} // namespace crateemu

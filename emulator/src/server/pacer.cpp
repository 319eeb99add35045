#include "server/pacer.h"

#include "server/session.h"

namespace crateemu {

void Pacer::join(std::shared_ptr<Session> session) {
    members_.push_back(std::move(session));
    if (!armed_) {
        arm(PacingClock::Clock::now());
    }
}

void Pacer::stop() {
    timer_.cancel();
    armed_ = false;
    members_.clear();
}

void Pacer::arm(PacingClock::Clock::time_point now) {
    const auto epoch = clock_.epoch();
    timer_.expires_at(epoch + ((now - epoch) / kPacedWakeInterval + 1) * kPacedWakeInterval);
    armed_ = true;
    // A wait cancelled by stop() or by the next arm() leaves armed_ to them.
    timer_.async_wait([this](const asio::error_code& ec) {
        if (!ec) {
            armed_ = false;
            wake();
        }
    });
}

void Pacer::wake() {
    const auto now = PacingClock::Clock::now();
    const std::int64_t ticks = clock_.ticks_at(now);
    // Those still pacing come back; whatever joins meanwhile waits for the next wake-up.
    waking_.swap(members_);
    // A few sessions ahead, so that each one's state has arrived when its turn comes.
    constexpr std::size_t kAhead = 3;
    const std::size_t n = waking_.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) {
            waking_[k + kAhead]->prefetch();
        }
        auto& s = waking_[k];
        if (s->wake(ticks, now)) {
            members_.push_back(std::move(s));
        }
    }
    waking_.clear();
    if (!members_.empty()) {
        arm(now);
    }
}

} // namespace crateemu

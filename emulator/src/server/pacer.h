// The wake-ups of every paced acquisition of the server: one grid of kPacedWakeInterval from the
// clock's epoch, one timer and one reading of the clock per wake-up, however many streams run.
// A rack of streams thus wakes the server (and its clients) once per interval, and each stream
// costs the server its words and its send, not a timer of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <asio.hpp>

#include "crateemu/pacing.h"

namespace crateemu {

class Session;

class Pacer {
public:
    Pacer(asio::io_context& io, const PacingClock& clock) : timer_(io), clock_(clock) {}

    // `session` is woken (Session::wake) at every grid point from the next on, until it says it
    // has nothing more to pace; it joins only while it is not a member.
    void join(std::shared_ptr<Session> session);
    void stop();

private:
    void arm(PacingClock::Clock::time_point now);
    void wake();

    asio::steady_timer timer_;
    const PacingClock& clock_;
    std::vector<std::shared_ptr<Session>> members_;
    std::vector<std::shared_ptr<Session>> waking_; // members_ during a wake-up, kept for reuse
    bool armed_ = false;
};

} // namespace crateemu

/*
 * Holds the crates, the clock and the fault state of the server and carries out the faults on
 * them. Stalling, corrupting and refusing only set fields that other code has to look at, while
 * dropping connections and restarting act at once.
 */
#include "core.h"

#include <iostream>

#include "session.h"

namespace crateemu {

Core::Core(Scenario scenario, ServerOptions opts) : options(std::move(opts)), clock(options.speed) {
    for (auto& c : scenario.crates) {
        crates.push_back(std::make_unique<CrateState>(std::move(c)));
    }
}

// The callback gets the line even when `quiet` silences stderr.
void Core::log(const std::string& line) const {
    if (options.log) {
        options.log(line);
    }
    if (!options.quiet) {
        std::cerr << "crate-emulator: " << line << '\n';
    }
}

// The field need not hold a terminator: a serial that fills it is taken whole.
std::string serial_text(const wire::Serial& serial) {
    std::size_t n = 0;
    while (n < serial.size() && serial[n] != '\0') {
        ++n;
    }
    return std::string(serial.data(), n);
}

CrateState* Core::find_crate(const wire::Serial& serial) const {
    const std::string text = serial_text(serial);
    for (const auto& c : crates) {
        if (c->definition().serial == text) {
            return c.get();
        }
    }
    return nullptr;
}

std::int64_t Core::crate_now(const CrateState& crate) const {
    return clock.paced() ? clock.ticks() : crate.unpaced_now;
}

void Core::drop_data_connections() {
    std::vector<std::shared_ptr<Session>> data;
    // Collected first, so closing a session may change `sessions` without upsetting a loop over
    // it.
    for (const auto& s : sessions) {
        if (s->is_data()) {
            data.push_back(s);
        }
    }
    log("fault: dropping " + std::to_string(data.size()) + " data connection(s)");
    for (const auto& s : data) {
        s->close("dropped on purpose");
    }
}

void Core::drop_all_connections(const std::string& why) {
    const std::vector<std::shared_ptr<Session>> all(sessions.begin(), sessions.end());
    for (const auto& s : all) {
        s->close(why);
    }
}

void Core::refuse_new_connections(bool refuse) {
    log(refuse ? "fault: refusing new connections" : "fault over: accepting new connections");
    refusing = refuse;
}

void Core::restart() {
    log("fault: restart");
    drop_all_connections("server restart");
    for (const auto& c : crates) {
        c->set_sync_type(crate_now(*c), 0);
    }
    // A restarted server comes back accepting connections, with no fault left pending.
    refusing = false;
    corrupt_pending = false;
    // The clock's epoch, so no stall is pending.
    stall_until = {};
}

void Core::stall_data(std::chrono::milliseconds duration) {
    log("fault: data stalled for " + std::to_string(duration.count()) + " ms");
    // Replaces an earlier stall, even with a shorter one; the times do not add up.
    stall_until = PacingClock::Clock::now() + duration;
}

void Core::corrupt_next_word() {
    log("fault: corrupting the next data word");
    // A flag, not a count: asking twice before it is cleared changes nothing.
    corrupt_pending = true;
}

} // namespace crateemu

/*
 * Carries out the faults that scenario events and callers ask for, and answers the lookups that go
 * with them. A fault is either server-wide, kept in a field of Core, or bound to a crate or slot
 * and handed to that CrateState; stall_end() and take_corruption() bring the two levels together
 * again. Crate time comes from the shared clock when paced, otherwise from how far the crate has
 * got. The actions run on the server thread without locks, and nearly all log the text they
 * return.
 */
#include "server/core.h"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "ltrapidefine.h"
#include "platform/platform.h"
#include "server/session.h"

namespace crateemu {

// The clock reads options.speed from the member because opts has been moved from by then; this
// needs options declared before clock in the class.
Core::Core(Scenario scenario, ServerOptions opts) : options(std::move(opts)), clock(options.speed) {
    for (auto& c : scenario.crates) {
        crates.push_back(std::make_unique<CrateState>(std::move(c)));
    }
}

std::string utc_timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the milliseconds within the second: 1234567 ms since the epoch
    // gives 567, printed as ".567Z". Before 1970 the remainder can be negative, so -250 is printed
    // as 750 and the field never holds a minus sign.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::tm utc = platform::utc_time(seconds);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return std::string(text, n) + fraction;
}

// The sink gets the bare line even when quiet is set; only the standard error copy carries the
// time.
void Core::log(const std::string& line) const {
    if (options.log) {
        options.log(line);
    }
    if (!options.quiet) {
        // One write per line, so lines of several threads never interleave.
        std::cerr << ("crate-emulator: " + utc_timestamp() + " " + line + "\n") << std::flush;
    }
}

// A serial that fills its whole array has no terminating NUL, so the array's size bounds the scan
// as well.
std::string serial_text(const wire::Serial& serial) {
    std::size_t n = 0;
    while (n < serial.size() && serial[n] != '\0') {
        ++n;
    }
    return std::string(serial.data(), n);
}

std::string target_text(const FaultTarget& target) {
    if (target.crate.empty()) {
        return "every crate";
    }
    return target.slot == 0 ? target.crate : target.crate + " slot " + std::to_string(target.slot);
}

CrateState* Core::find_crate(const wire::Serial& serial) const {
    return find_crate(serial_text(serial));
}

// The crate stays owned by crates; callers get a plain pointer, or nullptr when no serial matches
// exactly.
CrateState* Core::find_crate(const std::string& text) const {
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

// Stalls overlap rather than add up: with the server held for 5 s more and the slot for 2 s more,
// the slot waits 5 s. An unset stall_until is the clock's epoch and so loses to any later time.
PacingClock::Clock::time_point Core::stall_end(const CrateState& crate, unsigned slot) const {
    return std::max(stall_until, crate.stalled_until(slot));
}

// The crate's own fault goes first and leaves corrupt_pending set for a later call, so one call
// never uses up both. The server-wide one goes to whichever module asks first.
bool Core::take_corruption(CrateState& crate, unsigned slot) {
    if (crate.take_corruption(slot)) {
        return true;
    }
    const bool c = corrupt_pending;
    corrupt_pending = false;
    return c;
}

// The tests build on each other: the crate must exist before its slots mean anything, and the
// range is tested before module() is asked. Slot 0 stands for the whole crate and needs no module.
std::string Core::check_target(const FaultTarget& target) const {
    if (target.crate.empty()) {
        return target.slot == 0 ? "" : "a slot needs a crate";
    }
    const CrateState* crate = find_crate(target.crate);
    if (crate == nullptr) {
        return "no crate " + target.crate;
    }
    if (target.slot == 0) {
        return "";
    }
    if (target.slot > kSlots) {
        return "slot must be 1..16";
    }
    if (crate->module(target.slot) != LTR_MID_LTR11) {
        return target.crate + " slot " + std::to_string(target.slot) + " holds no LTR11";
    }
    return "";
}

std::string Core::drop_data_connections(const FaultTarget& target) {
    // The matches are gathered first, holding a reference to each, so that closing them cannot
    // disturb a walk over sessions.
    std::vector<std::shared_ptr<Session>> data;
    for (const auto& s : sessions) {
        if (!s->is_data()) {
            continue;
        }
        // A session that has no crate yet never matches a named one, but is dropped when the
        // target names none.
        if (!target.crate.empty() &&
            (s->crate() == nullptr || s->crate()->definition().serial != target.crate)) {
            continue;
        }
        if (target.slot != 0 && s->slot() != target.slot) {
            continue;
        }
        data.push_back(s);
    }
    std::string what = "dropping " + std::to_string(data.size()) + " data connection(s)";
    if (!target.crate.empty()) {
        what += " of " + target_text(target);
    }
    log("fault: " + what);
    for (const auto& s : data) {
        s->close("dropped on purpose");
    }
    return what;
}

void Core::session_gone() {
    // Thousands of connections leave their memory in the allocator's free lists, where an
    // idle emulator would hold it for good; a trim when most of them have gone returns it.
    constexpr std::size_t kManySessions = 256;
    // With a peak of 1000 the trim comes when 249 sessions are left, as 250 * 4 is not below 1000.
    // The peak then becomes 249, under the threshold, so no further trim happens until it has
    // climbed to 256 again.
    if (sessions_peak >= kManySessions && sessions.size() * 4 < sessions_peak) {
        platform::return_free_memory();
        sessions_peak = sessions.size();
    }
}

// Takes those waiting to be turned away too, from a copy of both sets for the same reason as in
// drop_data_connections().
void Core::drop_all_connections(const std::string& why) {
    std::vector<std::shared_ptr<Session>> all(sessions.begin(), sessions.end());
    all.insert(all.end(), turned_away.begin(), turned_away.end());
    for (const auto& s : all) {
        s->close(why);
    }
}

std::string Core::refuse_new_connections(bool refuse, double seconds) {
    const std::string what = refuse ? "refusing new connections" : "accepting new connections";
    log(refuse ? "fault: " + what : "fault over: " + what);
    refusing = refuse;
    // Ends the wait of an earlier timed refusal, whose handler then sees an error and does
    // nothing; otherwise the old end could cut a new refusal short.
    refusal_end.cancel();
    if (refuse && seconds > 0.0) {
        refusal_end.expires_after(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds)));
        refusal_end.async_wait([this](const asio::error_code& ec) {
            if (!ec) {
                // Called without seconds, this clears the flag, logs the end of the fault and arms
                // no new timer.
                refuse_new_connections(false);
            }
        });
    }
    return what;
}

// Only connections, sync inputs and faults are reset. The clock keeps its epoch, so crate time
// runs on across the restart, and the scenario's events still to come stay scheduled.
std::string Core::restart() {
    log("fault: restart");
    drop_all_connections("server restart");
    for (const auto& c : crates) {
        c->set_sync_type(crate_now(*c), 0);
        c->clear_faults();
    }
    // A restarted server comes back accepting connections, with no fault left pending.
    refusing = false;
    refusal_end.cancel();
    corrupt_pending = false;
    stall_until = {};
    return "restarted";
}

std::string Core::stall_data(std::chrono::milliseconds duration, const FaultTarget& target) {
    // The end is in real time, whatever the clock's speed. A later server-wide stall replaces the
    // earlier one: 10000 ms followed at once by 500 ms ends after about 500 ms.
    const auto until = PacingClock::Clock::now() + duration;
    std::string what = "data stalled for " + std::to_string(duration.count()) + " ms";
    if (target.crate.empty()) {
        stall_until = until;
    } else if (CrateState* crate = find_crate(target.crate)) {
        crate->stall(target.slot, until);
        what += " on " + target_text(target);
    }
    log("fault: " + what);
    return what;
}

std::string crate_time_text(std::int64_t tick) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f s",
                  static_cast<double>(tick) / static_cast<double>(kTicksPerSecond));
    return text;
}

std::string Core::lose_words(const FaultTarget& target, std::uint64_t count, bool& done) {
    done = false;
    CrateState* crate = find_crate(target.crate);
    // Without a crate or a slot there is no holder to ask, and the request ends as "is not
    // acquiring" instead of following a null pointer.
    Session* holder = crate == nullptr || target.slot == 0 ? nullptr : crate->holder(target.slot);
    const std::int64_t now = crate == nullptr ? 0 : crate_now(*crate);
    const bool acquiring = holder != nullptr && holder->acquiring();
    const auto first = acquiring ? holder->lose_words(now, count) : std::nullopt;
    if (!first) {
        // An acquisition that runs but returns no first word has refused the loss, which is what
        // tells the two reasons apart.
        const std::string why =
            target_text(target) + (acquiring ? " has lost words too often" : " is not acquiring");
        log("fault not made: " + std::to_string(count) + " words lost on " + why);
        return why;
    }
    done = true;
    const std::string what = target_text(target) + ": the next " + std::to_string(count) +
                             " conversions do not happen (from word " + std::to_string(*first) +
                             ", " + crate_time_text(now) + " of crate time)";
    log("fault: " + what);
    return what;
}

std::string Core::corrupt_next_word(const FaultTarget& target) {
    std::string what = "corrupting the next data word";
    if (target.crate.empty()) {
        // A flag, not a count: asking twice before a word is taken still corrupts only one.
        corrupt_pending = true;
    } else if (CrateState* crate = find_crate(target.crate)) {
        crate->corrupt(target.slot);
        what += " of " + target_text(target);
    }
    log("fault: " + what);
    return what;
}

} // namespace crateemu

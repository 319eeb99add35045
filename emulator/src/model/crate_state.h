// A crate while the server runs: its scenario description, its sync input and sync type
// history, and which connection holds each slot. Touched on the server thread only, except
// the sync type copy that tests read.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "crateemu/marks.h"
#include "crateemu/oscillator.h"
#include "crateemu/pulse_train.h"
#include "crateemu/scenario.h"

namespace crateemu {

class Session;

class CrateState {
public:
    explicit CrateState(CrateDefinition crate_definition);
    CrateState(const CrateState&) = delete;
    CrateState& operator=(const CrateState&) = delete;

    const CrateDefinition& definition() const { return definition_; }
    std::uint16_t module(unsigned slot) const { return definition_.slots[slot - 1]; }
    // The first slot holding the sync unit, 0 for none.
    unsigned sync_slot() const;

    void set_sync_type(std::int64_t tick, int type);
    int sync_type() const { return observed_type_.load(std::memory_order_relaxed); }
    // A cursor standing at `tick` with the counters as they are there; for a new acquisition.
    MarkCursor cursor_at(std::int64_t tick);

    Session* holder(unsigned slot) const { return claims_[slot - 1]; }
    void claim(unsigned slot, Session* session) { claims_[slot - 1] = session; }
    void release(Session* session);

    // The sync input as it stands now (changed on demand since the start, perhaps).
    const std::optional<SyncInput>& sync_input() const { return input_; }
    // From `tick` on the input is `input`; pulses withheld before are forgotten. False (and
    // nothing changed) when the crate has changed its input too often already.
    bool change_sync_input(std::int64_t tick, const SyncInput& input);
    // The next `count` pulses from `tick` on do not come; first and last are their numbers.
    // False when there is no input to withhold from or it has changed too often.
    bool withhold_pulses(std::int64_t tick, std::uint32_t count, std::int64_t& first,
                         std::int64_t& last);
    // The tick at which pulse n rises in the input as it stands now.
    std::int64_t pulse_rise(std::int64_t n) const { return trains_.back().edge(n, true); }

    // The oscillators: the ADC clock of the LTR11 in `slot` (1..16), the sync input's source
    // (changed with the input, change_sync_input()) and the crate's own clock (INT. START,
    // INT. SEC). Each set_...() changes the rate from `tick` on; false (and nothing changed)
    // when it has been changed too often already.
    const Oscillator& module_clock(unsigned slot) const { return module_clocks_[slot - 1]; }
    bool set_module_clock(std::int64_t tick, unsigned slot, ClockError error) {
        return module_clocks_[slot - 1].set(tick, error);
    }
    const Oscillator& sync_clock() const { return sync_clock_; }
    const Oscillator& crate_clock() const { return crate_clock_; }
    bool set_crate_clock(std::int64_t tick, ClockError error);

    // Faults aimed at one module (slot 1..16) or the whole crate (slot 0).
    using Clock = std::chrono::steady_clock;
    void stall(unsigned slot, Clock::time_point until);
    void corrupt(unsigned slot) { corrupt_[slot] = true; }
    Clock::time_point stalled_until(unsigned slot) const {
        return std::max(stall_until_[0], stall_until_[slot]);
    }
    // Whether the next word of the module in `slot` is to be corrupt; takes the order.
    bool take_corruption(unsigned slot);
    void clear_faults();

    // Crate time when unpaced: the latest sample tick any acquisition here has reached.
    std::int64_t unpaced_now = 0;

private:
    CrateDefinition definition_;
    // Before the trains and the cursor, which point to them.
    std::array<Oscillator, kSlots> module_clocks_;
    Oscillator sync_clock_;
    Oscillator crate_clock_;
    std::optional<SyncInput> input_;
    // Every sync input the crate has had; cursors point into it, so it only grows (a deque
    // keeps the addresses). Bounded by kMaxInputChanges.
    std::deque<PulseTrain> trains_;
    SyncTimeline timeline_;
    MarkCursor base_;
    std::array<Session*, kSlots> claims_{};
    std::array<Clock::time_point, kSlots + 1> stall_until_{}; // [0]: every slot
    std::array<bool, kSlots + 1> corrupt_{};
    std::atomic<int> observed_type_{0};
};

} // namespace crateemu

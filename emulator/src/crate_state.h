// A crate while the server runs: its scenario description, its sync input and sync type
// history, and which connection holds each slot. Touched on the server thread only, except
// the sync type copy that tests read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "crateemu/marks.h"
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

    // Crate time when unpaced: the latest sample tick any acquisition here has reached.
    std::int64_t unpaced_now = 0;

private:
    CrateDefinition definition_;
    PulseTrain pulses_;
    SyncTimeline timeline_;
    MarkCursor base_;
    std::array<Session*, kSlots> claims_{};
    std::atomic<int> observed_type_{0};
};

} // namespace crateemu

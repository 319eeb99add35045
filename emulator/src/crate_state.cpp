/*
 * Keeps one crate's sync type history and slot claims; a new acquisition gets its own copy of a
 * base cursor that has been moved along the shared timeline.
 */
#include "crate_state.h"

#include "ltrapidefine.h"

namespace crateemu {

CrateState::CrateState(CrateDefinition crate_definition)
    : definition_(std::move(crate_definition)),
      pulses_(definition_.sync_input ? PulseTrain(*definition_.sync_input) : PulseTrain()),
      base_(timeline_, pulses_) {}

unsigned CrateState::sync_slot() const {
    for (unsigned s = 1; s <= kSlots; ++s) {
        if (module(s) == LTR_MID_LTR021) {
            return s;
        }
    }
    return 0;
}

void CrateState::set_sync_type(std::int64_t tick, int type) {
    timeline_.set_type(tick, type);
    observed_type_.store(type, std::memory_order_relaxed);
}

MarkCursor CrateState::cursor_at(std::int64_t tick) {
    // Refresh comes first: the base cursor caches the tick of its next change and would otherwise
    // miss one appended since.
    base_.refresh();
    base_.mark_at(tick);
    return base_;
}

void CrateState::release(Session* session) {
    for (auto& c : claims_) {
        if (c == session) {
            c = nullptr;
        }
    }
}

} // namespace crateemu

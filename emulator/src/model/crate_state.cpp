/*
 * Holds a crate's changing state: clocks, sync inputs, timeline, slot claims and pending faults. A
 * change to the input or the crate clock first updates its own object and is then appended to the
 * timeline, where cursors pick it up. Acquisitions start from copies of one base cursor.
 */
#include "model/crate_state.h"

#include <algorithm>

#include "ltrapidefine.h"

namespace crateemu {

namespace {

// Changes of one crate's sync input on demand over a server's life; each keeps a small train.
constexpr std::size_t kMaxInputChanges = 100000;

} // namespace

namespace {

std::array<Oscillator, kSlots> module_oscillators(const CrateDefinition& d) {
    std::array<Oscillator, kSlots> clocks;
    for (std::size_t i = 0; i < kSlots; ++i) {
        clocks[i] = Oscillator(d.module_clocks[i]);
    }
    return clocks;
}

} // namespace

// There is at least one train from here on, a default one when the crate has no input, so front()
// and back() are valid everywhere.
CrateState::CrateState(CrateDefinition crate_definition)
    : definition_(std::move(crate_definition)), module_clocks_(module_oscillators(definition_)),
      sync_clock_(definition_.sync_input ? definition_.sync_input->clock : ClockError{}),
      crate_clock_(definition_.crate_clock),
      input_(definition_.sync_input), trains_{input_ ? PulseTrain(*input_, &sync_clock_)
                                                     : PulseTrain()},
      base_(timeline_, trains_.front(), &crate_clock_) {}

bool CrateState::change_sync_input(std::int64_t tick, const SyncInput& input) {
    // The initial train counts too, so exactly 100000 changes fit, shared between new inputs and
    // withheld pulses.
    if (trains_.size() > kMaxInputChanges) {
        return false;
    }
    // The clock goes first because it can refuse, and nothing else has changed yet. An equal clock
    // error is not set again.
    if (input.clock != sync_clock_.error() && !sync_clock_.set(tick, input.clock)) {
        return false;
    }
    input_ = input;
    trains_.emplace_back(input, &sync_clock_);
    timeline_.set_pulses(tick, &trains_.back());
    return true;
}

bool CrateState::set_crate_clock(std::int64_t tick, ClockError error) {
    if (!crate_clock_.set(tick, error)) {
        return false;
    }
    // Cursors hold a next event computed at the old rate; this entry makes them compute it again
    // from the change on.
    timeline_.reschedule(tick);
    return true;
}

bool CrateState::withhold_pulses(std::int64_t tick, std::uint32_t count, std::int64_t& first,
                                 std::int64_t& last) {
    if (!input_ || trains_.size() > kMaxInputChanges) {
        return false;
    }
    trains_.push_back(trains_.back().withholding(tick, count, first, last));
    timeline_.set_pulses(tick, &trains_.back());
    return true;
}

void CrateState::stall(unsigned slot, Clock::time_point until) {
    // A later, shorter stall never cuts short one already running.
    stall_until_[slot] = std::max(stall_until_[slot], until);
}

bool CrateState::take_corruption(unsigned slot) {
    // One order is taken per call, the slot's own first: with slots 3 and 0 both set, a call for 3
    // leaves the crate-wide order for whichever module asks next.
    for (unsigned s : {slot, 0u}) {
        if (corrupt_[s]) {
            corrupt_[s] = false;
            return true;
        }
    }
    return false;
}

void CrateState::clear_faults() {
    stall_until_.fill({});
    corrupt_.fill(false);
}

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
    // Picks up changes appended since the last call, before the base cursor moves; the caller gets
    // a copy to advance on its own.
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

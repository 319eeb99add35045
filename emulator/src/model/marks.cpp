/*
 * Turns a history of sync types and pulse trains into two running mark counts. The timeline is an
 * append-only list of changes; a cursor walks it, always holding the tick of the next change and
 * of the next event, and handles whichever comes first. A cursor that has run out of changes sees
 * later ones only after refresh().
 */
#include "crateemu/marks.h"

#include <algorithm>

#include "crateemu/oscillator.h"

namespace crateemu {
namespace {

// Types 1 to 4 follow pulse edges, 5 and 6 whole seconds of the crate clock; other types produce
// no marks.
bool external(int type) {
    return type >= 1 && type <= 4;
}
bool rising_edges(int type) {
    return type == 1 || type == 3;
}
bool steps_start(int type) {
    return type == 1 || type == 2 || type == 5;
}

} // namespace

// Each entry carries the full state, so the pulses are copied from the last one. Ticks never go
// backwards: a change asked for at 50 after one at 80 is stored at 80.
void SyncTimeline::set_type(std::int64_t tick, int type) {
    // Changes are only appended: cursors hold indices into the list.
    changes_.push_back({std::max(tick, changes_.back().tick), type, changes_.back().pulses});
}

void SyncTimeline::set_pulses(std::int64_t tick, const PulseTrain* pulses) {
    changes_.push_back({std::max(tick, changes_.back().tick), changes_.back().type, pulses});
}

void SyncTimeline::reschedule(std::int64_t tick) {
    // Same type and pulses again: the entry exists only to make cursors run schedule_from() at
    // this tick.
    set_pulses(tick, changes_.back().pulses);
}

MarkCursor::MarkCursor(const SyncTimeline& timeline, const PulseTrain& pulses,
                       const Oscillator* crate_clock)
    : timeline_(&timeline), base_pulses_(&pulses), pulses_(&pulses), crate_clock_(crate_clock) {
    type_ = timeline.changes().front().type;
    if (timeline.changes().front().pulses != nullptr) {
        pulses_ = timeline.changes().front().pulses;
    }
    schedule_from(0);
    refresh();
}

void MarkCursor::refresh() {
    const auto& changes = timeline_->changes();
    next_change_ = segment_ + 1 < changes.size() ? changes[segment_ + 1].tick : kNever;
    update_next();
}

void MarkCursor::update_next() {
    next_ = std::min(next_change_, next_event_);
}

void MarkCursor::schedule_from(std::int64_t from) {
    if (external(type_) && !pulses_->silent()) {
        pulse_ = pulses_->first_at_or_after(from, rising_edges(type_));
        next_event_ = pulses_->edge(pulse_, rising_edges(type_));
    } else if (type_ == 5 || type_ == 6) {
        // The first whole second the clock reaches at a tick >= from: past what it shows at
        // from - 1.
        const std::int64_t before =
            crate_clock_ == nullptr ? from - 1 : crate_clock_->floor_at(from - 1);
        // If second 3 falls exactly at from, the clock shows 2 one tick earlier, so 3 is chosen
        // and not skipped. The lower bound of 1 means that second 0 gives no mark.
        second_ = std::max<std::int64_t>(floor_div(before, kTicksPerSecond) + 1, 1);
        next_event_ = second_tick(second_);
    } else {
        next_event_ = kNever;
    }
}

void MarkCursor::schedule_next() {
    if (external(type_)) {
        pulse_ = pulses_->next_after(pulse_);
        next_event_ = pulses_->edge(pulse_, rising_edges(type_));
    } else if (type_ == 5 || type_ == 6) {
        next_event_ = second_tick(++second_);
    } else {
        next_event_ = kNever;
    }
}

std::int64_t MarkCursor::second_tick(std::int64_t second) const {
    const std::int64_t own = second * kTicksPerSecond;
    return crate_clock_ == nullptr ? own : crate_clock_->first_reaching(own);
}

void MarkCursor::advance(std::int64_t t) {
    const auto& changes = timeline_->changes();
    while (next_ <= t) {
        // On a tie the change goes first, dropping the event scheduled under the old type.
        // Switching from type 1 to 2 right on a rising edge therefore does not count that edge.
        if (next_change_ <= next_event_) {
            ++segment_;
            type_ = changes[segment_].type;
            pulses_ = changes[segment_].pulses != nullptr ? changes[segment_].pulses : base_pulses_;
            // Starts at the change's own tick, not at t, so events between the two are still
            // counted.
            schedule_from(changes[segment_].tick);
            next_change_ = segment_ + 1 < changes.size() ? changes[segment_ + 1].tick : kNever;
        } else {
            if (steps_start(type_)) {
                ++start_;
            } else {
                ++sec_;
            }
            schedule_next();
        }
        update_next();
    }
    // Starts fill the upper 16 bits, seconds the lower: 2 and 5 give 0x00020005.
    mark_ = (std::uint32_t{start_} << 16) | sec_;
}

} // namespace crateemu

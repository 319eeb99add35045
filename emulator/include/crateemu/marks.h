// The crate's START and SEC counters as a function of crate time. The sync type (set through
// the LTR021) decides what steps them; a SyncTimeline records when it changed, and a MarkCursor
// walks crate time forward and yields the mark word (START << 16) | SEC at any tick. A step at
// tick T shows in every word sampled at a tick >= T. The sync input itself may change on the way
// (a different period, pulses withheld, another rate of its oscillator or of the crate's own
// clock): the timeline records that too. INT. START and INT. SEC step when the crate's own clock
// reaches each whole second of its own time.
#pragma once

#include <cstdint>
#include <vector>

#include "crateemu/pulse_train.h"

namespace crateemu {

inline constexpr int kSyncTypeCount = 7; // 0 NONE .. 6 INT. SEC

class Oscillator;

class SyncTimeline {
public:
    struct Change {
        std::int64_t tick;
        int type;
        // The sync input from here on; null: the one the cursor was made with.
        const PulseTrain* pulses = nullptr;
    };

    SyncTimeline() : changes_{{0, 0, nullptr}} {}
    // Applies from `tick` on; a tick earlier than the last change is taken as that change's.
    void set_type(std::int64_t tick, int type);
    // The sync input changes at `tick` (as set_type); `pulses` must outlive every cursor.
    void set_pulses(std::int64_t tick, const PulseTrain* pulses);
    // What the marks are made from changed at `tick` in a way only their times show (an
    // oscillator's rate): cursors work out their next step again from there.
    void reschedule(std::int64_t tick);
    int current_type() const { return changes_.back().type; }
    const std::vector<Change>& changes() const { return changes_; }

private:
    std::vector<Change> changes_;
};

class MarkCursor {
public:
    // All three must outlive the cursor; the timeline may grow meanwhile (see refresh()).
    // `crate_clock` times the internal marks (null: an ideal clock).
    MarkCursor(const SyncTimeline& timeline, const PulseTrain& pulses,
               const Oscillator* crate_clock = nullptr);

    // The mark word at tick t; t never decreases from one call to the next.
    std::uint32_t mark_at(std::int64_t t) {
        if (t >= next_) {
            advance(t);
        }
        return mark_;
    }
    // The mark word as the last mark_at() left it.
    std::uint32_t mark() const { return mark_; }
    // The first tick whose mark may differ from the one mark_at() last gave: every tick before
    // it has the same mark, so a producer can fill the run without asking per word.
    std::int64_t next_step() const { return next_; }
    // Picks up sync type changes recorded since the last call.
    void refresh();

    std::uint16_t start_count() const { return start_; }
    std::uint16_t sec_count() const { return sec_; }
    int type() const { return type_; }

private:
    void advance(std::int64_t t);
    void schedule_from(std::int64_t from);
    void schedule_next();
    void update_next();
    // The crate tick at which the crate's clock reaches whole second `second` of its own time.
    std::int64_t second_tick(std::int64_t second) const;

    const SyncTimeline* timeline_;
    const PulseTrain* base_pulses_;
    const PulseTrain* pulses_; // of the current segment
    const Oscillator* crate_clock_;
    std::size_t segment_ = 0;
    int type_ = 0;
    std::int64_t next_change_ = kNever;
    std::int64_t next_event_ = kNever;
    std::int64_t next_ = kNever;
    std::int64_t pulse_ = 0;  // pulse of next_event_ for the external types
    std::int64_t second_ = 0; // second of next_event_ for the internal ones
    std::uint16_t start_ = 0;
    std::uint16_t sec_ = 0;
    std::uint32_t mark_ = 0;
};

} // namespace crateemu

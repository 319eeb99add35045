// The words of one LTR11 acquisition: word k is converted at tick start + k x P with the
// channel-table entry k % channel count, carries the input's code through the module's
// calibration, and goes out with the crate's mark word at that tick.
#pragma once

#include <cstdint>
#include <vector>

#include "crateemu/adc_config.h"
#include "crateemu/marks.h"
#include "crateemu/scenario.h"
#include "crateemu/waveform.h"

namespace crateemu {

class WordSource {
public:
    WordSource(const AdcSettings& settings, const CrateSpec& crate, MarkCursor cursor,
               std::int64_t start_tick);

    // Words made so far; the next one made has this index.
    std::uint64_t produced() const { return produced_; }
    std::int64_t start_tick() const { return start_; }
    std::int64_t period_ticks() const { return period_; }
    std::int64_t tick_of(std::uint64_t k) const {
        return start_ + static_cast<std::int64_t>(k) * period_;
    }
    // Words whose conversion has finished by crate tick `now`.
    std::uint64_t owed_at(std::int64_t now) const {
        return now <= start_ ? 0 : static_cast<std::uint64_t>((now - start_) / period_);
    }

    // Makes the next n words.
    void generate(std::uint32_t n, std::uint32_t* words, std::uint32_t* marks);
    // Sync type changes recorded since the last call take effect.
    void refresh_marks() { cursor_.refresh(); }

private:
    struct Position {
        std::uint8_t channel_byte;
        unsigned range;
        wire::Calibration calibration;
        WaveGenerator wave;
    };

    std::vector<Position> positions_;
    MarkCursor cursor_;
    std::int64_t start_;
    std::int64_t period_;
    std::uint64_t produced_ = 0;
    std::size_t next_position_ = 0;
};

} // namespace crateemu

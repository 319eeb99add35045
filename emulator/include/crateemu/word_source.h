// The words of one LTR11 acquisition: word k is converted at tick start + k x P with the
// channel-table entry k % channel count, carries the input's code through the module's
// calibration, and goes out with the crate's mark word at that tick.
#pragma once

#include <cstddef>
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
    // Makes the next n words straight into the pairs of a Data payload (n x wire::kDataWordSize
    // bytes, see wire::encode_data_header): the words and marks generate() would give.
    void generate_pairs(std::uint32_t n, std::byte* pairs);
    // Sync type changes recorded since the last call take effect.
    void refresh_marks() { cursor_.refresh(); }

private:
    // One channel-table entry with what its words need worked out once: the word's fixed bits,
    // the words of the two-valued shapes, and for the others a straight line from the phase to
    // the code before rounding (no division, no range lookup per word).
    struct Position {
        std::uint32_t base; // tag, position in the frame, channel byte
        unsigned range;
        wire::Calibration calibration;
        WaveGenerator wave;
        std::uint32_t high_word = 0; // Dc, Square: the word for shape +1
        std::uint32_t low_word = 0;  // Square: the word for shape -1
        double scale = 0.0;          // codes per volt
        bool line_exact = false;     // the line is close enough to decide every code (see .cpp)
        // Sine: the table segment the line is for; Ramp: the line over phase >> 11, for good.
        std::uint64_t segment = ~std::uint64_t{0};
        double line_at0 = 0.0;
        double line_slope = 0.0;
    };

    static Position make_position(std::uint32_t index, std::uint8_t byte, const CrateSpec& crate,
                                  WaveGenerator wave);
    template <typename Sink>
    void make(std::uint32_t n, const Sink& sink);
    template <typename Sink>
    static void make_words(Position& pos, std::uint32_t first, std::uint32_t stride,
                           std::uint32_t count, const Sink& sink);
    template <typename Sink>
    void make_marks(std::uint32_t n, const Sink& sink);

    std::vector<Position> positions_;
    MarkCursor cursor_;
    std::int64_t start_;
    std::int64_t period_;
    std::uint64_t produced_ = 0;
    std::size_t next_position_ = 0;
};

} // namespace crateemu

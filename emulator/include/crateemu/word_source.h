// The words of one LTR11 acquisition: word k is converted on the module's clock (SampleTimes;
// with an ideal clock at tick start + k x P) with the channel-table entry k % channel count,
// carries the input's code through the module's calibration, and goes out with the crate's mark
// word at the tick it is sampled at. The inputs' waveforms are sampled word by word on the
// module's own time: a clock's error or a loss shows in the marks, not in the signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "crateemu/adc_config.h"
#include "crateemu/marks.h"
#include "crateemu/oscillator.h"
#include "crateemu/position_words.h"
#include "crateemu/sample_times.h"
#include "crateemu/scenario.h"
#include "crateemu/sine_edges.h"
#include "crateemu/waveform.h"

namespace crateemu {

class WordSource {
public:
    // `clock` is the module's oscillator (null: an ideal one); it must outlive the source, as
    // must `edges`, the server's lists of slow sines' edges (null: each position its own).
    WordSource(const AdcSettings& settings, const CrateDefinition& crate, MarkCursor cursor,
               std::int64_t start_tick, const Oscillator* clock = nullptr,
               SineEdgesCache* edges = nullptr);

    // Words made so far; the next one made has this index.
    std::uint64_t produced() const { return produced_; }
    std::int64_t start_tick() const { return start_; }
    std::int64_t period_ticks() const { return period_; }
    // The crate tick word k is sampled at, and the one its conversion is finished at.
    std::int64_t tick_of(std::uint64_t k) const { return times_.tick_of(k); }
    std::int64_t ready_tick(std::uint64_t k) const { return times_.ready_tick(k); }
    // Words whose conversion has finished by crate tick `now`.
    std::uint64_t owed_at(std::int64_t now) const { return times_.words_ready(now); }
    // The module's next `count` conversions from crate tick `now` on do not happen (see
    // SampleTimes::lose); the first word that comes later for it.
    std::optional<std::uint64_t> lose(std::int64_t now, std::uint64_t count) {
        return times_.lose(now, count, produced_);
    }

    // Makes the next n words.
    void generate(std::uint32_t n, std::uint32_t* words, std::uint32_t* marks);
    // Makes the next n words straight into the pairs of a Data payload (n x wire::kDataWordSize
    // bytes, see wire::encode_data_header): the words and marks generate() would give.
    void generate_pairs(std::uint32_t n, std::byte* pairs);
    // Sync type changes recorded since the last call take effect.
    void refresh_marks() { cursor_.refresh(); }

private:
    // Makes the next n words, the first of them at position `next`; sink_at(i) gives where
    // word i of them and the position's following ones go (a WordArray or a PairArray).
    template <typename SinkAt>
    void make_words(std::uint32_t n, std::size_t next, const SinkAt& sink_at);
    // Calls run(first, count, mark) for the runs of equal marks among the next n words.
    template <typename Run>
    void make_marks(std::uint32_t n, const Run& run);
    void advance(std::uint32_t n);

    std::vector<PositionWords> positions_;
    MarkCursor cursor_;
    std::int64_t start_;
    std::int64_t period_;
    SampleTimes times_;
    std::uint64_t produced_ = 0;
    std::size_t next_position_ = 0;
};

} // namespace crateemu

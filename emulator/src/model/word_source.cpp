// Each position makes its words in one strided pass (PositionWords), and the marks are filled
// in runs between the ticks where the cursor may step, so a word costs a few instructions: the
// unpaced emulator's production costs a fraction of what the socket's copy does.
#include "crateemu/word_source.h"

#include <algorithm>

#include "wire/codec.h"
#include "wire/ltr11_words.h"

namespace crateemu {
namespace {

const Oscillator& ideal_clock() {
    static const Oscillator ideal;
    return ideal;
}

} // namespace

WordSource::WordSource(const AdcSettings& settings, const CrateDefinition& crate, MarkCursor cursor,
                       std::int64_t start_tick, const Oscillator* clock, SineEdgesCache* edges)
    : cursor_(cursor), start_(start_tick), period_(settings.period_ticks()),
      times_(clock != nullptr ? *clock : ideal_clock(), start_tick, settings.period_ticks()) {
    const auto count = static_cast<std::size_t>(settings.channel_count);
    positions_.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t byte = settings.channel_table[p];
        positions_.emplace_back(static_cast<std::uint32_t>(p), byte, crate,
                                WaveGenerator(crate.inputs[wire::ltr11::input_of(byte)],
                                              start_tick + static_cast<std::int64_t>(p) * period_,
                                              static_cast<std::int64_t>(count) * period_),
                                edges);
    }
}

template <typename SinkAt>
void WordSource::make_words(std::uint32_t n, std::size_t next, const SinkAt& sink_at) {
    const auto count = static_cast<std::uint32_t>(positions_.size());
    for (std::uint32_t p = 0; p < count; ++p) {
        // Its first word among these n.
        const std::uint32_t first = (p + count - static_cast<std::uint32_t>(next)) % count;
        if (first < n) {
            auto out = sink_at(first);
            positions_[p].make((n - first + count - 1) / count, out);
        }
    }
}

template <typename Run>
void WordSource::make_marks(std::uint32_t n, const Run& run) {
    std::uint64_t word = produced_;
    std::uint32_t i = 0;
    while (i < n) {
        // Steps at ticks up to this word's own have happened for it: the mark is the one after
        // them. Which word a tick comes before is what the module's clock decides, so the
        // word's own tick is never needed.
        std::int64_t step = cursor_.next_step();
        std::uint64_t before_step = 0;
        while (step != kNever && (before_step = times_.words_before(step)) <= word) {
            cursor_.mark_at(step);
            step = cursor_.next_step();
        }
        // Words before the next possible step share this mark.
        std::uint32_t length = n - i;
        if (step != kNever) {
            length =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(before_step - word, length));
        }
        run(i, length, cursor_.mark());
        i += length;
        word += length;
    }
}

void WordSource::advance(std::uint32_t n) {
    next_position_ = (next_position_ + n) % positions_.size();
    produced_ += n;
}

void WordSource::generate(std::uint32_t n, std::uint32_t* words, std::uint32_t* marks) {
    const std::size_t count = positions_.size();
    make_words(n, next_position_, [&](std::uint32_t first) {
        return WordArray{words + first, count};
    });
    make_marks(n, [marks](std::uint32_t first, std::uint32_t length, std::uint32_t mark) {
        std::fill_n(marks + first, length, mark);
    });
    advance(n);
}

void WordSource::generate_pairs(std::uint32_t n, std::byte* pairs) {
    // Run by run of one mark, each position writes its pairs whole: every byte of the payload
    // is written once, and a run of equal words is a fill.
    const std::size_t count = positions_.size();
    std::size_t next = next_position_;
    make_marks(n, [&](std::uint32_t first, std::uint32_t length, std::uint32_t mark) {
        std::byte* run = pairs + std::size_t{first} * wire::kDataWordSize;
        make_words(length, next, [&](std::uint32_t i) {
            return PairArray{run + std::size_t{i} * wire::kDataWordSize,
                             count * wire::kDataWordSize, mark};
        });
        next = (next + length) % count;
    });
    advance(n);
}

} // namespace crateemu

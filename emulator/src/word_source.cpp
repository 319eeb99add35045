// Each position makes its words in one strided pass (PositionWords), and the marks are filled
// in runs between the ticks where the cursor may step, so a word costs a few instructions: the
// unpaced emulator's production keeps ahead of a loopback socket.
#include "crateemu/word_source.h"

#include <algorithm>

#include "wire/codec.h"
#include "wire/ltr11_words.h"

namespace crateemu {

WordSource::WordSource(const AdcSettings& settings, const CrateDefinition& crate, MarkCursor cursor,
                       std::int64_t start_tick)
    : cursor_(cursor), start_(start_tick), period_(settings.period_ticks()) {
    const auto count = static_cast<std::size_t>(settings.channel_count);
    positions_.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t byte = settings.channel_table[p];
        positions_.emplace_back(static_cast<std::uint32_t>(p), byte, crate,
                                WaveGenerator(crate.inputs[wire::ltr11::input_of(byte)],
                                              start_tick + static_cast<std::int64_t>(p) * period_,
                                              static_cast<std::int64_t>(count) * period_));
    }
}

void WordSource::make_words(std::uint32_t n, std::uint32_t* words) {
    const auto count = static_cast<std::uint32_t>(positions_.size());
    const auto next = static_cast<std::uint32_t>(next_position_);
    for (std::uint32_t p = 0; p < count; ++p) {
        const std::uint32_t first = (p + count - next) % count; // its first word in this call
        if (first < n) {
            positions_[p].make((n - first + count - 1) / count, words + first, count);
        }
    }
}

template <typename Run>
void WordSource::make_marks(std::uint32_t n, const Run& run) {
    std::int64_t tick = tick_of(produced_);
    std::uint32_t i = 0;
    while (i < n) {
        const std::uint32_t mark = cursor_.mark_at(tick);
        // Words before the next possible step share this mark.
        const std::int64_t ahead = cursor_.next_step() - tick; // > 0
        const std::int64_t words = ahead / period_ + (ahead % period_ != 0 ? 1 : 0);
        const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(words, n - i));
        run(i, length, mark);
        i += length;
        tick += static_cast<std::int64_t>(length) * period_;
    }
}

void WordSource::advance(std::uint32_t n) {
    next_position_ = (next_position_ + n) % positions_.size();
    produced_ += n;
}

void WordSource::generate(std::uint32_t n, std::uint32_t* words, std::uint32_t* marks) {
    make_words(n, words);
    make_marks(n, [marks](std::uint32_t first, std::uint32_t count, std::uint32_t mark) {
        std::fill_n(marks + first, count, mark);
    });
    advance(n);
}

void WordSource::generate_pairs(std::uint32_t n, std::byte* pairs) {
    if (scratch_.size() < n) {
        scratch_.resize(n);
    }
    const std::uint32_t* words = scratch_.data();
    make_words(n, scratch_.data());
    make_marks(n, [pairs, words](std::uint32_t first, std::uint32_t count, std::uint32_t mark) {
        std::byte* p = pairs + std::size_t{first} * wire::kDataWordSize;
        for (std::uint32_t k = first; k < first + count; ++k, p += wire::kDataWordSize) {
            wire::put_data_pair(p, words[k], mark);
        }
    });
    advance(n);
}

} // namespace crateemu

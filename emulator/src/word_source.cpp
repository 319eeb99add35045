#include "crateemu/word_source.h"

#include "wire/ltr11_words.h"

namespace crateemu {

WordSource::WordSource(const AdcSettings& settings, const CrateSpec& crate, MarkCursor cursor,
                       std::int64_t start_tick)
    : cursor_(cursor), start_(start_tick), period_(settings.period_ticks()) {
    const auto count = static_cast<std::size_t>(settings.channel_count);
    positions_.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t byte = settings.channel_table[p];
        const unsigned range = wire::ltr11::range_of(byte);
        positions_.push_back(
            Position{byte, range, crate.calibration[range],
                     WaveGenerator(crate.inputs[wire::ltr11::input_of(byte)],
                                   start_tick + static_cast<std::int64_t>(p) * period_,
                                   static_cast<std::int64_t>(count) * period_)});
    }
}

void WordSource::generate(std::uint32_t n, std::uint32_t* words, std::uint32_t* marks) {
    std::int64_t tick = tick_of(produced_);
    for (std::uint32_t i = 0; i < n; ++i, tick += period_) {
        Position& pos = positions_[next_position_];
        const std::int16_t code = wire::ltr11::code_for_volts(
            pos.wave.next(), pos.range, pos.calibration.offset, pos.calibration.gain);
        words[i] = wire::ltr11::make_word(static_cast<std::uint32_t>(next_position_),
                                          pos.channel_byte, code);
        marks[i] = cursor_.mark_at(tick);
        if (++next_position_ == positions_.size()) {
            next_position_ = 0;
        }
    }
    produced_ += n;
}

} // namespace crateemu

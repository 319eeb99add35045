// Production is the unpaced emulator's bottleneck, so a word costs a few instructions: each
// channel-table position makes its words in one strided loop of its own waveform kind, marks are
// filled in runs between the ticks where they may step, and the code comes from a line
// precomputed per position. The words are exactly those of the direct computation
// (WaveGenerator::next, then wire::ltr11::code_for_volts): the line decides a code only where
// rounding cannot go the other way, and hands the rest to the direct computation.
#include "crateemu/word_source.h"

#include <algorithm>
#include <cmath>

#include "wire/codec.h"
#include "wire/ltr11_words.h"

#ifdef __FAST_MATH__
#error "the rounding below relies on IEEE arithmetic; build without -ffast-math"
#endif

namespace crateemu {
namespace {

// Every magnitude on the way to a code stays below this, in codes, for the line to be used:
// then the line and the direct computation differ by far less than kUndecided.
constexpr double kLineBound = 0x1.0p24;
// A value this close to a half-way point between two codes goes to the direct computation.
constexpr double kUndecided = 0x1.0p-16;
// Added and taken away again, rounds a double of magnitude below 2^51 to an integer in the
// current rounding mode, as std::nearbyint does (which is a library call on baseline x86-64).
constexpr double kRounder = 0x1.8p52;
constexpr std::uint64_t kSegmentMask = (std::uint64_t{1} << (64 - kSineTableBits)) - 1;

struct ArraySink {
    std::uint32_t* words;
    std::uint32_t* marks;
    void word(std::size_t i, std::uint32_t w) const { words[i] = w; }
    void marks_run(std::size_t i, std::size_t n, std::uint32_t m) const {
        std::fill_n(marks + i, n, m);
    }
};

struct PairSink {
    std::byte* pairs;
    void word(std::size_t i, std::uint32_t w) const {
        wire::put_data_word(pairs + i * wire::kDataWordSize, w);
    }
    void marks_run(std::size_t i, std::size_t n, std::uint32_t m) const {
        std::byte* p = pairs + i * wire::kDataWordSize;
        for (std::size_t k = 0; k < n; ++k, p += wire::kDataWordSize) {
            wire::put_data_mark(p, m);
        }
    }
};

std::uint32_t direct_word(std::uint32_t base, unsigned range, const wire::Calibration& cal,
                          double volts) {
    return base | static_cast<std::uint16_t>(
                      wire::ltr11::code_for_volts(volts, range, cal.offset, cal.gain));
}

} // namespace

WordSource::Position WordSource::make_position(std::uint32_t index, std::uint8_t byte,
                                               const CrateSpec& crate, WaveGenerator wave) {
    const unsigned range = wire::ltr11::range_of(byte);
    Position pos{wire::ltr11::make_word(index, byte, 0), range, crate.calibration[range], wave};
    const wire::Calibration& cal = pos.calibration;
    // Shape +1 at phase 0, -1 from half a cycle on; a Dc value is the same at every phase.
    pos.high_word = direct_word(pos.base, range, cal, wave.value_at(0));
    pos.low_word = direct_word(pos.base, range, cal, wave.value_at(std::uint64_t{1} << 63));
    pos.scale = wire::ltr11::kCodeFullScale / (wire::ltr11::kRangeVolts[range] * cal.gain);
    const double bound =
        (std::fabs(wave.offset()) + std::fabs(wave.amplitude())) * std::fabs(pos.scale) +
        std::fabs(cal.offset);
    pos.line_exact = std::isfinite(bound) && bound < kLineBound;
    if (wave.kind() == Waveform::Kind::Ramp) {
        // volts = offset + amplitude x ((phase >> 11) x 2^-52 - 1)
        pos.line_at0 = (wave.offset() - wave.amplitude()) * pos.scale - cal.offset;
        pos.line_slope = wave.amplitude() * pos.scale * 0x1.0p-52;
    }
    return pos;
}

WordSource::WordSource(const AdcSettings& settings, const CrateSpec& crate, MarkCursor cursor,
                       std::int64_t start_tick)
    : cursor_(cursor), start_(start_tick), period_(settings.period_ticks()) {
    const auto count = static_cast<std::size_t>(settings.channel_count);
    positions_.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t byte = settings.channel_table[p];
        positions_.push_back(
            make_position(static_cast<std::uint32_t>(p), byte, crate,
                          WaveGenerator(crate.inputs[wire::ltr11::input_of(byte)],
                                        start_tick + static_cast<std::int64_t>(p) * period_,
                                        static_cast<std::int64_t>(count) * period_)));
    }
}

template <typename Sink>
void WordSource::make_words(Position& pos, std::uint32_t first, std::uint32_t stride,
                            std::uint32_t count, const Sink& sink) {
    std::uint64_t phase = pos.wave.phase();
    const std::uint64_t step = pos.wave.step();
    std::size_t i = first;
    const auto direct = [&pos](std::uint64_t at) {
        return direct_word(pos.base, pos.range, pos.calibration, pos.wave.value_at(at));
    };
    // The code for `y`, the line's value before rounding, or the direct one where it is too
    // close to call.
    const auto decide = [&](double y, std::uint64_t at) {
        const double clamped = std::min(std::max(y, -32768.0), 32767.0);
        const double rounded = (clamped + kRounder) - kRounder;
        if (std::fabs(clamped - rounded) > 0.5 - kUndecided) [[unlikely]] {
            return direct(at);
        }
        return pos.base | static_cast<std::uint16_t>(static_cast<std::int32_t>(rounded));
    };
    const Waveform::Kind kind = pos.wave.kind();
    if (kind == Waveform::Kind::Dc) {
        for (std::uint32_t j = 0; j < count; ++j, i += stride) {
            sink.word(i, pos.high_word);
        }
    } else if (kind == Waveform::Kind::Square) {
        for (std::uint32_t j = 0; j < count; ++j, i += stride, phase += step) {
            sink.word(i, (phase >> 63) == 0 ? pos.high_word : pos.low_word);
        }
    } else if (!pos.line_exact) {
        for (std::uint32_t j = 0; j < count; ++j, i += stride, phase += step) {
            sink.word(i, direct(phase));
        }
    } else if (kind == Waveform::Kind::Ramp) {
        for (std::uint32_t j = 0; j < count; ++j, i += stride, phase += step) {
            const double y = pos.line_at0 + pos.line_slope * static_cast<double>(phase >> 11);
            sink.word(i, decide(y, phase));
        }
    } else {
        // Sine: the table interpolates linearly within a segment, so the line holds there.
        std::uint64_t segment = pos.segment;
        double at0 = pos.line_at0;
        double slope = pos.line_slope;
        const double amplitude = pos.wave.amplitude();
        const double offset = pos.wave.offset();
        for (std::uint32_t j = 0; j < count; ++j, i += stride, phase += step) {
            const std::uint64_t s = phase >> (64 - kSineTableBits);
            if (s != segment) {
                segment = s;
                const double low = kSineTable[s];
                at0 = (offset + amplitude * low) * pos.scale - pos.calibration.offset;
                slope = amplitude * (kSineTable[s + 1] - low) * pos.scale * 0x1.0p-52;
            }
            const double y = at0 + slope * static_cast<double>(phase & kSegmentMask);
            sink.word(i, decide(y, phase));
        }
        pos.segment = segment;
        pos.line_at0 = at0;
        pos.line_slope = slope;
    }
    pos.wave.skip(count);
}

template <typename Sink>
void WordSource::make_marks(std::uint32_t n, const Sink& sink) {
    std::int64_t tick = tick_of(produced_);
    std::uint32_t i = 0;
    while (i < n) {
        const std::uint32_t mark = cursor_.mark_at(tick);
        // Words before the next possible step share this mark.
        const std::int64_t ahead = cursor_.next_step() - tick; // > 0
        const std::int64_t words = ahead / period_ + (ahead % period_ != 0 ? 1 : 0);
        const auto run = static_cast<std::uint32_t>(std::min<std::int64_t>(words, n - i));
        sink.marks_run(i, run, mark);
        i += run;
        tick += static_cast<std::int64_t>(run) * period_;
    }
}

template <typename Sink>
void WordSource::make(std::uint32_t n, const Sink& sink) {
    const auto count = static_cast<std::uint32_t>(positions_.size());
    const auto next = static_cast<std::uint32_t>(next_position_);
    for (std::uint32_t p = 0; p < count; ++p) {
        const std::uint32_t first = (p + count - next) % count; // its first word in this call
        if (first < n) {
            make_words(positions_[p], first, count, (n - first + count - 1) / count, sink);
        }
    }
    make_marks(n, sink);
    next_position_ = (next_position_ + n) % count;
    produced_ += n;
}

void WordSource::generate(std::uint32_t n, std::uint32_t* words, std::uint32_t* marks) {
    make(n, ArraySink{words, marks});
}

void WordSource::generate_pairs(std::uint32_t n, std::byte* pairs) {
    make(n, PairSink{pairs});
}

} // namespace crateemu

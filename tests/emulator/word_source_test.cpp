// The word source's fast production against the straightforward computation, word by word: one
// waveform generator per position, wire::ltr11::code_for_volts and the mark cursor asked at every
// word's tick. Both must give the same words and marks, in arrays and in the pairs of a frame,
// whatever the chunking, channel table, waveform, calibration and sync type history.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "crateemu/oscillator.h"
#include "crateemu/word_source.h"
#include "wire/ltr11_words.h"
#include "wire/messages.h"

using namespace crateemu;

namespace {

// The per-word computation the fast path stands in for.
class Straightforward {
public:
    Straightforward(const AdcSettings& s, const CrateDefinition& crate, MarkCursor cursor,
                    std::int64_t start)
        : cursor_(cursor), start_(start), period_(s.period_ticks()) {
        const auto count = static_cast<std::int64_t>(s.channel_count);
        for (std::int64_t p = 0; p < count; ++p) {
            const std::uint8_t byte = s.channel_table[static_cast<std::size_t>(p)];
            const unsigned range = wire::ltr11::range_of(byte);
            positions_.push_back({byte, range, crate.calibration[range],
                                  WaveGenerator(crate.inputs[wire::ltr11::input_of(byte)],
                                                start + p * period_, count * period_)});
        }
    }
    void generate(std::uint32_t n, std::uint32_t* words, std::uint32_t* marks) {
        for (std::uint32_t i = 0; i < n; ++i, ++produced_) {
            Position& pos = positions_[produced_ % positions_.size()];
            const std::int16_t code = wire::ltr11::code_for_volts(
                pos.wave.next(), pos.range, pos.calibration.offset, pos.calibration.gain);
            words[i] = wire::ltr11::make_word(
                static_cast<std::uint32_t>(produced_ % positions_.size()), pos.byte, code);
            marks[i] = cursor_.mark_at(start_ + static_cast<std::int64_t>(produced_) * period_);
        }
    }
    void refresh_marks() { cursor_.refresh(); }

private:
    struct Position {
        std::uint8_t byte;
        unsigned range;
        wire::Calibration calibration;
        WaveGenerator wave;
    };
    std::vector<Position> positions_;
    MarkCursor cursor_;
    std::int64_t start_;
    std::int64_t period_;
    std::uint64_t produced_ = 0;
};

// A constant volts value whose code is exactly half-way between two codes when computed the
// direct way (range 0, calibration offset 0, gain 1) but not when scaled by one precomputed
// factor: a fast path that trusts its own rounding there gives the other code.
double half_way_volts() {
    const double scale = wire::ltr11::kCodeFullScale / wire::ltr11::kRangeVolts[0];
    for (int k = 1; k < 3000; ++k) {
        const double guess = (k + 0.5) * wire::ltr11::kRangeVolts[0] / wire::ltr11::kCodeFullScale;
        double v = guess;
        for (int d = 0; d < 40; ++d, v = std::nextafter(v, 1.0)) {
            const double direct = v / wire::ltr11::kRangeVolts[0] * wire::ltr11::kCodeFullScale;
            if (direct == k + 0.5 && std::nearbyint(v * scale) != std::nearbyint(direct)) {
                return v;
            }
        }
        v = guess;
        for (int d = 0; d < 40; ++d, v = std::nextafter(v, 0.0)) {
            const double direct = v / wire::ltr11::kRangeVolts[0] * wire::ltr11::kCodeFullScale;
            if (direct == k + 0.5 && std::nearbyint(v * scale) != std::nearbyint(direct)) {
                return v;
            }
        }
    }
    return 0.0;
}

struct TypeChange {
    std::size_t before_chunk; // recorded before this chunk is made, then refreshed
    std::int64_t ticks_after; // from the tick of the chunk's first word (may be negative)
    int type;
};

struct Case {
    std::string name;
    std::vector<std::uint8_t> table;
    std::int32_t prescaler;
    std::int32_t divider;
    std::int64_t start_tick;
    std::optional<SyncInput> sync;
    std::vector<TypeChange> changes;
    std::size_t chunks;
    void (*adjust)(CrateDefinition&); // inputs and calibration beyond the defaults
};

SyncInput pulses(double period_s, double jitter_s, std::uint32_t drop_every) {
    SyncInput s;
    s.period_s = period_s;
    s.duty = 0.3;
    s.jitter_s = jitter_s;
    s.drop_every = drop_every;
    s.seed = 7;
    return s;
}

std::vector<std::uint8_t> all_inputs_all_ranges() {
    std::vector<std::uint8_t> t;
    for (unsigned i = 0; i < 32; ++i) {
        // Inputs 16..31 exist only ground referenced.
        const unsigned mode = i >= 16 ? 0x20u : (i % 2) << 5;
        t.push_back(static_cast<std::uint8_t>(((i % 4) << 6) | mode | i));
    }
    return t;
}

void defaults(CrateDefinition&) {}

void odd_signals(CrateDefinition& c) {
    c.inputs[0] = {Waveform::Kind::Sine, 9.99, 997.0, 0.004};         // near full scale, fast
    c.inputs[1] = {Waveform::Kind::Ramp, 30.0, 3.3, -0.02};           // clips at both ends
    c.inputs[2] = {Waveform::Kind::Sine, 0.01, 1.0e6, 0.0};           // a segment per word
    c.inputs[3] = {Waveform::Kind::Square, 0.2, 123.0, -0.1};         //
    c.inputs[4] = {Waveform::Kind::Sine, 100.0, 0.25, 50.0};          // too big for the line
    c.inputs[5] = {Waveform::Kind::Ramp, 0.0, 1.0, 0.0};              // flat ramp
    c.inputs[6] = {Waveform::Kind::Dc, 3.0, 0.0, 20.0};               // clipped constant
    c.inputs[7] = {Waveform::Kind::Sine, 0.0, 5.0, half_way_volts()}; // on a tie
    c.calibration[0] = {0.0, 1.0};
    c.calibration[1] = {-1000.0, 0.5};
    c.calibration[2] = {999.5, 2.0};
    c.calibration[3] = {0.5, 1.25};
}

// Slow sines at the fastest clock, worked out edge by edge: one that clips at both rails, one so
// slow that many words lie near each edge, one whose every edge falls near a tie.
void slow_sines(CrateDefinition& c) {
    c.inputs[0] = {Waveform::Kind::Sine, 12.0, 0.5, 0.3};     // beyond the range: rails
    c.inputs[1] = {Waveform::Kind::Sine, 0.05, 0.001, -0.02}; // a code lasts thousands of words
    c.inputs[2] = {Waveform::Kind::Sine, 2.5, 1.5, 0.0};
    c.calibration[0] = {0.5, 1.0}; // edges on half codes of the ideal value
    c.calibration[1] = {-3.25, 0.75};
}

// A still sine at the fastest clock whose every word lies on a tie the line cannot decide.
void still_on_a_tie(CrateDefinition& c) {
    c.inputs[0] = {Waveform::Kind::Sine, 0.0, 0.5, half_way_volts()};
    c.calibration[0] = {0.0, 1.0};
}

std::vector<Case> cases() {
    return {
        {"one channel at the fastest clock, INT. SEC",
         {0x20},
         1,
         37,
         14000000, // a second boundary comes after 1 M words
         std::nullopt,
         {{0, 0, 6}},
         40,
         defaults},
        {"four channels of the CPU benchmark, START UP with jitter and drops",
         {0x20, 0x21, 0x22, 0x23},
         8,
         4,
         12345,
         pulses(0.001, 0.0002, 3),
         {{0, 0, 1}},
         40,
         defaults},
        {"every input and range, every type in turn",
         all_inputs_all_ranges(),
         64,
         74,
         77,
         pulses(0.01, 0.001, 4),
         {{1, 0, 1}, {3, 5, 2}, {5, -40, 3}, {7, 1000, 4}, {9, 0, 5}, {11, 3, 6}, {13, 0, 0}},
         16,
         defaults},
        {"odd signals and calibrations",
         {0x00, 0x41, 0x22, 0xC3, 0xC4, 0x85, 0x06, 0x07, 0x00},
         1,
         74,
         5,
         pulses(0.5, 0.0, 0),
         {{0, 0, 3}, {4, 100, 4}},
         40,
         odd_signals},
        {"counters wrap: START UP from 0.1 s pulses at the slowest clock",
         {0x20, 0x61},
         1024,
         65535,
         0,
         pulses(0.1, 0.01, 0),
         {{0, 0, 1}, {6, 0, 3}},
         12,
         defaults},
        {"counters wrap: INT. START at the slowest clock",
         {0x25},
         1024,
         65535,
         3,
         std::nullopt,
         {{0, 0, 5}},
         12,
         defaults},
        {"slow sines over a whole cycle at the fastest clock, INT. SEC",
         {0x00},
         1,
         37,
         123456789,
         std::nullopt,
         {{0, 0, 6}},
         176,
         slow_sines},
        {"slow sines of three inputs and two ranges",
         {0x00, 0x41, 0x02},
         1,
         37,
         14999777, // a second comes after 6 words
         std::nullopt,
         {{0, 0, 6}},
         64,
         slow_sines},
        {"a still sine on a tie at the fastest clock",
         {0x00},
         1,
         37,
         14990000, // a second comes after 264 words
         std::nullopt,
         {{0, 0, 6}},
         8,
         still_on_a_tie},
        {"external type without an input connected",
         {0x20, 0x22},
         8,
         10,
         0,
         std::nullopt,
         {{0, 0, 2}},
         8,
         defaults},
    };
}

constexpr std::uint32_t kChunkSizes[] = {1, 2, 3, 5, 1000, 4093, wire::kMaxDataWordsPerFrame, 17};

std::uint32_t read_u32(const std::byte* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= std::to_integer<std::uint32_t>(at[i]) << (8 * i);
    }
    return v;
}

TEST(WordSource, FastPathGivesTheStraightforwardWordsAndMarks) {
    ASSERT_NE(half_way_volts(), 0.0) << "no tie found for the fixture";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        CrateDefinition crate;
        for (unsigned i = 0; i < kInputs; ++i) {
            crate.inputs[i] = default_waveform(i);
        }
        crate.calibration = default_calibration();
        c.adjust(crate);
        AdcSettings s;
        s.channel_count = static_cast<std::int32_t>(c.table.size());
        std::copy(c.table.begin(), c.table.end(), s.channel_table.begin());
        s.prescaler = c.prescaler;
        s.divider = c.divider;
        const PulseTrain train = c.sync ? PulseTrain(*c.sync) : PulseTrain();
        SyncTimeline timeline;
        // A cursor that has been running: the counters start where the crate has them.
        MarkCursor base(timeline, train);
        base.mark_at(c.start_tick);
        Straightforward expected(s, crate, base, c.start_tick);
        WordSource arrays(s, crate, base, c.start_tick);
        WordSource pairs(s, crate, base, c.start_tick);

        std::vector<std::uint32_t> ew(wire::kMaxDataWordsPerFrame);
        std::vector<std::uint32_t> em(ew.size()), aw(ew.size()), am(ew.size());
        std::vector<std::byte> frame(ew.size() * wire::kDataWordSize);
        std::uint64_t total = 0;
        std::uint32_t last_mark = 0;
        std::size_t mark_steps = 0;
        for (std::size_t chunk = 0; chunk < c.chunks; ++chunk) {
            for (const TypeChange& t : c.changes) {
                if (t.before_chunk == chunk) {
                    timeline.set_type(arrays.tick_of(total) + t.ticks_after, t.type);
                    expected.refresh_marks();
                    arrays.refresh_marks();
                    pairs.refresh_marks();
                }
            }
            const std::uint32_t n = kChunkSizes[chunk % std::size(kChunkSizes)];
            expected.generate(n, ew.data(), em.data());
            arrays.generate(n, aw.data(), am.data());
            pairs.generate_pairs(n, frame.data());
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::byte* pair = frame.data() + std::size_t{i} * wire::kDataWordSize;
                ASSERT_EQ(aw[i], ew[i]) << "word " << total + i;
                ASSERT_EQ(am[i], em[i]) << "mark of word " << total + i;
                ASSERT_EQ(read_u32(pair), ew[i]) << "pair word " << total + i;
                ASSERT_EQ(read_u32(pair + 4), em[i]) << "pair mark " << total + i;
                mark_steps += em[i] != last_mark ? 1 : 0;
                last_mark = em[i];
            }
            total += n;
        }
        EXPECT_EQ(arrays.produced(), total);
        EXPECT_EQ(pairs.produced(), total);
        if (c.sync || c.changes.back().type >= 5) {
            EXPECT_GT(mark_steps, 0u) << "the case should move the marks";
        }
    }
}

TEST(WordSource, CountersWrapInsideARun) {
    // 1 ms pulses at 4.47 s per word: the START counter passes 65535 every 15 words, and the
    // words on either side of a wrap must carry the counter modulo 2^16.
    const PulseTrain train(pulses(0.001, 0.0, 0));
    SyncTimeline timeline;
    timeline.set_type(0, 1);
    AdcSettings s;
    s.prescaler = 1024;
    s.divider = 65535;
    CrateDefinition crate;
    crate.calibration = default_calibration();
    WordSource src(s, crate, MarkCursor(timeline, train), 0);
    std::vector<std::uint32_t> w(40), m(40);
    src.generate(40, w.data(), m.data());
    bool wrapped = false;
    for (std::size_t k = 0; k < m.size(); ++k) {
        // Pulse n rises at n ms; word k sees those with n x 15000 <= k x P.
        const std::int64_t seen = static_cast<std::int64_t>(k) * s.period_ticks() / 15000;
        ASSERT_EQ(m[k], static_cast<std::uint32_t>(seen % 65536) << 16) << k;
        wrapped = wrapped || (k > 0 && m[k] < m[k - 1]);
    }
    EXPECT_TRUE(wrapped);
}

// Streams on clocks that are off, changed on the way, and with conversions lost, against a
// per-word computation: word w is conversion w + (lost before it), sampled at the least tick at
// which the module's own time reaches S + conversion x P (S: the first whole own tick at or
// after the start), found here by bisecting floor_at(); its mark is the cursor's at that tick.
class PerWordOnAClock {
public:
    PerWordOnAClock(const Oscillator& clock, MarkCursor cursor, std::int64_t start,
                    std::int64_t period)
        : clock_(clock), cursor_(cursor), first_(clock.floor_at(start - 1) + 1), period_(period) {}
    std::int64_t tick_of(std::uint64_t w) const {
        std::uint64_t lost = 0;
        for (const auto& [from, total] : losses_) {
            lost = w >= from ? total : lost;
        }
        const std::int64_t own = first_ + static_cast<std::int64_t>(w + lost) * period_;
        std::int64_t lo = own - own / 400 - 4;
        std::int64_t hi = own + own / 400 + 4;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (clock_.floor_at(mid) >= own) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    }
    std::uint32_t mark(std::uint64_t w) { return cursor_.mark_at(tick_of(w)); }
    // The first word at or after `produced` sampled at or after `tick` comes `count`
    // conversions later, as do all after it.
    std::uint64_t lose(std::int64_t tick, std::uint64_t count, std::uint64_t produced) {
        std::uint64_t w = produced;
        while (tick_of(w) < tick) {
            ++w;
        }
        losses_.emplace_back(w, (losses_.empty() ? 0 : losses_.back().second) + count);
        return w;
    }
    void refresh() { cursor_.refresh(); }

private:
    const Oscillator& clock_;
    MarkCursor cursor_;
    std::int64_t first_;
    std::int64_t period_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> losses_; // from word, lost in all
};

TEST(WordSource, ClockedStreamsGiveThePerWordMarks) {
    enum class What { ModuleClock, SourceClock, CrateClock, Lose };
    struct Step {
        std::size_t before_chunk;
        What what;
        std::int64_t ticks_after; // from the tick of the chunk's first word
        ClockError error;
        std::uint64_t lost;
    };
    struct ClockCase {
        std::string name;
        std::int32_t prescaler, divider, channels;
        int type;
        SyncInput input;
        ClockError module, source, crate_clock;
        std::int64_t start;
        std::vector<Step> steps;
        std::size_t chunks;
    };
    SyncInput jittery = pulses(0.002, 0.0003, 5);
    SyncInput slow = pulses(0.5, 0.0, 0);
    const ClockCase cases[] = {
        {"SEC UP on jittering 2 ms pulses, module +137.25 ppm drifting, source -88.5 ppm",
         8,
         4,
         2,
         3,
         jittery,
         {137250, 40000},
         {-88500, 0},
         {},
         987654,
         {{2, What::ModuleClock, 17, {-300000, -5000}, 0},
          {4, What::Lose, 0, {}, 1000},
          {5, What::SourceClock, 3, {250000, 100000}, 0},
          {6, What::Lose, -100, {}, 1},
          {6, What::Lose, 5, {}, 7}},
         40},
        {"INT. SEC at the slowest clock, module -999 ppm, crate clock +999 ppm",
         1024,
         65535,
         1,
         6,
         slow,
         {-999000, 0},
         {},
         {999000, 0},
         3,
         {{3, What::CrateClock, 1, {-500000, 0}, 0}, {5, What::Lose, 0, {}, 3}},
         12},
        {"START DOWN on 0.5 s pulses with a drifting source, unchanged",
         64,
         74,
         3,
         2,
         slow,
         {1000, 0},
         {-1000000, 100000},
         {},
         kTicksPerHour,
         {},
         16},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        CrateDefinition crate;
        crate.calibration = default_calibration();
        for (unsigned i = 0; i < kInputs; ++i) {
            crate.inputs[i] = default_waveform(i);
        }
        AdcSettings s;
        s.channel_count = c.channels;
        for (std::int32_t i = 0; i < c.channels; ++i) {
            s.channel_table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x20 + i);
        }
        s.prescaler = c.prescaler;
        s.divider = c.divider;
        Oscillator module(c.module), source(c.source), crate_clock(c.crate_clock);
        const PulseTrain train(c.input, &source);
        SyncTimeline timeline;
        timeline.set_type(0, c.type);
        MarkCursor base(timeline, train, &crate_clock);
        base.mark_at(c.start);
        PerWordOnAClock expected(module, base, c.start, s.period_ticks());
        WordSource pairs(s, crate, base, c.start, &module);
        const WordSource plain(s, crate, base, c.start); // the same stream on an ideal clock

        std::vector<std::byte> frame(std::size_t{wire::kMaxDataWordsPerFrame} *
                                     wire::kDataWordSize);
        std::uint64_t total = 0;
        std::size_t mark_steps = 0;
        std::uint32_t last_mark = base.mark();
        for (std::size_t chunk = 0; chunk < c.chunks; ++chunk) {
            for (const Step& st : c.steps) {
                if (st.before_chunk != chunk) {
                    continue;
                }
                const std::int64_t tick = expected.tick_of(total) + st.ticks_after;
                switch (st.what) {
                case What::ModuleClock:
                    ASSERT_TRUE(module.set(tick, st.error));
                    break;
                case What::SourceClock:
                    ASSERT_TRUE(source.set(tick, st.error));
                    timeline.reschedule(tick);
                    break;
                case What::CrateClock:
                    ASSERT_TRUE(crate_clock.set(tick, st.error));
                    timeline.reschedule(tick);
                    break;
                case What::Lose: {
                    const auto from = pairs.lose(tick, st.lost);
                    ASSERT_TRUE(from.has_value());
                    EXPECT_EQ(*from, expected.lose(tick, st.lost, total));
                    break;
                }
                }
                expected.refresh();
                pairs.refresh_marks();
            }
            const std::uint32_t n = kChunkSizes[chunk % std::size(kChunkSizes)];
            pairs.generate_pairs(n, frame.data());
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint64_t w = total + i;
                const std::uint32_t mark =
                    read_u32(frame.data() + std::size_t{i} * wire::kDataWordSize + 4);
                ASSERT_EQ(mark, expected.mark(w)) << "mark of word " << w;
                ASSERT_EQ(pairs.tick_of(w), expected.tick_of(w)) << "tick of word " << w;
                mark_steps += mark != last_mark ? 1 : 0;
                last_mark = mark;
            }
            total += n;
            // Ready when the next conversion begins.
            EXPECT_EQ(pairs.owed_at(expected.tick_of(total)), total);
            EXPECT_EQ(pairs.owed_at(expected.tick_of(total) - 1), total - 1);
        }
        EXPECT_GT(mark_steps, 10u);
        EXPECT_NE(pairs.tick_of(total), plain.tick_of(total)) << "the clock made no difference";
    }
}

} // namespace

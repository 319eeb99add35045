// Input signals and the words made from them.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "crateemu/waveform.h"
#include "crateemu/word_source.h"
#include "wire/ltr11_words.h"

using namespace crateemu;

namespace {

TEST(Waveform, GeneratorFollowsTheDirectFunction) {
    // The aggregate holds kind, amplitude in volts, frequency in Hz and offset, so the signals
    // swing 2 V around 0.25 V at 7.3 Hz.
    for (auto kind :
         {Waveform::Kind::Sine, Waveform::Kind::Ramp, Waveform::Kind::Square, Waveform::Kind::Dc}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Waveform w{kind, 2.0, 7.3, 0.25};
        const std::int64_t first = 123456789;
        const std::int64_t step = 4800 * 3;
        WaveGenerator g(w, first, step);
        // Stays 0 for kinds other than the square, so the limit checked after the loop concerns
        // only that one.
        int square_edges = 0;
        for (std::int64_t i = 0; i < 200000; ++i) {
            const double direct = wave_volts(w, first + i * step);
            // Exactly one call per i, even for a square sample that is then skipped. A missed call
            // would shift all later samples against the direct value.
            const double v = g.next();
            // An amplitude of 2 makes the square jump by 4 V, so no useful tolerance covers a
            // sample that lands on the other side of an edge. Such samples are counted instead of
            // compared.
            if (kind == Waveform::Kind::Square && std::fabs(v - direct) > 1e-9) {
                ++square_edges; // sampled within rounding of an edge
                continue;
            }
            // The ramp climbs 4 V in each 1/7.3 s, or 29.2 V/s, so its wider 1e-4 V allows a time
            // error of about 3.4 microseconds.
            ASSERT_NEAR(v, direct, kind == Waveform::Kind::Ramp ? 1e-4 : 1e-6) << i;
        }
        EXPECT_LE(square_edges, 2);
    }
}

// Phase is zero at tick 0. The sine reaches 0.5 + 1.5 = 2.0 after a quarter period and 0.5 - 1.5 =
// -1.0 after three quarters.
TEST(Waveform, ShapesHaveTheirValues) {
    const Waveform sine{Waveform::Kind::Sine, 1.5, 1.0, 0.5};
    EXPECT_NEAR(wave_volts(sine, 0), 0.5, 1e-9);
    EXPECT_NEAR(wave_volts(sine, kTicksPerSecond / 4), 2.0, 1e-6);
    EXPECT_NEAR(wave_volts(sine, 3 * kTicksPerSecond / 4), -1.0, 1e-6);
    // At 2 Hz a period lasts half a second, so 1/8 s and 3/8 s fall in the middle of the high and
    // the low half, clear of the edges. That permits exact comparison.
    const Waveform square{Waveform::Kind::Square, 1.0, 2.0, 0.0};
    EXPECT_EQ(wave_volts(square, kTicksPerSecond / 8), 1.0);
    EXPECT_EQ(wave_volts(square, 3 * kTicksPerSecond / 8), -1.0);
    // The ramp rises from -1 to 1 over its period: a quarter of the way gives -0.5, half way gives
    // 0.
    const Waveform ramp{Waveform::Kind::Ramp, 1.0, 1.0, 0.0};
    EXPECT_NEAR(wave_volts(ramp, kTicksPerSecond / 2), 0.0, 1e-9);
    EXPECT_NEAR(wave_volts(ramp, kTicksPerSecond / 4), -0.5, 1e-9);
    // A constant ignores the amplitude of 5 and the frequency of 3; only the offset counts.
    const Waveform dc{Waveform::Kind::Dc, 5.0, 3.0, -1.25};
    EXPECT_EQ(wave_volts(dc, 987654321), -1.25);
}

// Compares each pair once, at one common tick. A gap above 1 mV lets a reader tell from the
// voltage which input was sampled.
TEST(Waveform, DefaultInputsDifferFromEachOther) {
    for (unsigned a = 0; a < kInputs; ++a) {
        for (unsigned b = a + 1; b < kInputs; ++b) {
            const double va = wave_volts(default_waveform(a), 12345678);
            const double vb = wave_volts(default_waveform(b), 12345678);
            EXPECT_GT(std::fabs(va - vb), 1e-3) << a << " vs " << b;
        }
    }
}

CrateDefinition crate_with_dc() {
    CrateDefinition c;
    for (unsigned i = 0; i < kInputs; ++i) {
        c.inputs[i] = default_waveform(i);
    }
    // Constant inputs give the same code at every tick, so a test can expect one fixed code per
    // position.
    c.inputs[5] = Waveform{Waveform::Kind::Dc, 0.0, 0.0, 1.0};
    c.inputs[6] = Waveform{Waveform::Kind::Dc, 0.0, 0.0, -0.3};
    c.calibration = default_calibration();
    return c;
}

TEST(WordSource, WordsCarryPositionByteAndCalibratedCode) {
    const CrateDefinition crate = crate_with_dc();
    AdcSettings s;
    s.channel_count = 3;
    s.channel_table[0] = 0x25;        // input 5, range 0, ground referenced
    s.channel_table[1] = 0x40 | 0x06; // input 6, range 1, differential
    s.channel_table[2] = 0x25;
    // One word takes 8 x (4 + 1) = 40 ticks: the divider counts one more than its value.
    s.prescaler = 8;
    s.divider = 4;
    // With no pulses and no sync type set on the timeline, every mark must stay 0.
    const PulseTrain none;
    SyncTimeline timeline;
    WordSource src(s, crate, MarkCursor(timeline, none), 1000);
    std::vector<std::uint32_t> words(301);
    std::vector<std::uint32_t> marks(301);
    src.generate(100, words.data(), marks.data());
    // The first chunk ends inside a round of three (100 % 3 = 1), so this call must go on at
    // position 1 and not start again at 0.
    src.generate(201, words.data() + 100, marks.data() + 100);
    EXPECT_EQ(src.produced(), 301u);
    const auto cal = default_calibration();
    const std::int16_t code5 = wire::ltr11::code_for_volts(1.0, 0, cal[0].offset, cal[0].gain);
    const std::int16_t code6 = wire::ltr11::code_for_volts(-0.3, 1, cal[1].offset, cal[1].gain);
    // The calibration is not the identity: a client that ignores it reads other volts.
    EXPECT_NE(code5, wire::ltr11::code_for_volts(1.0, 0, 0.0, 1.0));
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::uint32_t w = words[k];
        ASSERT_TRUE(wire::ltr11::has_tag(w));
        ASSERT_EQ(wire::ltr11::position_of(w), k % 3);
        ASSERT_EQ(wire::ltr11::channel_byte_of(w), s.channel_table[k % 3]);
        ASSERT_EQ(wire::ltr11::code_of(w), k % 3 == 1 ? code6 : code5);
        ASSERT_EQ(marks[k], 0u);
    }
    EXPECT_EQ(src.tick_of(3), 1000 + 3 * 40);
    // The first word is owed one full period after the start. The count runs from the start tick
    // and is not reduced by the 301 words already made.
    EXPECT_EQ(src.owed_at(1000 + 39), 0u);
    EXPECT_EQ(src.owed_at(1000 + 40), 1u);
}

TEST(WordSource, SameConfigurationSameWords) {
    const CrateDefinition crate = crate_with_dc();
    AdcSettings s;
    s.channel_count = 4;
    for (std::size_t i = 0; i < 4; ++i) {
        s.channel_table[i] = static_cast<std::uint8_t>(0x20 | i);
    }
    const PulseTrain none;
    SyncTimeline timeline;
    WordSource a(s, crate, MarkCursor(timeline, none), 777);
    WordSource b(s, crate, MarkCursor(timeline, none), 777);
    std::vector<std::uint32_t> wa(50000), wb(50000), ma(50000), mb(50000);
    a.generate(50000, wa.data(), ma.data());
    // Ten calls of 5000 words must equal one call of 50000, so a source has to carry its state
    // from call to call.
    for (std::size_t at = 0; at < 50000; at += 5000) {
        b.generate(5000, wb.data() + at, mb.data() + at);
    }
    EXPECT_EQ(wa, wb);
    // The sine on input 0 moves: the channel shows a living value.
    std::set<std::int16_t> codes;
    // Every fourth word belongs to position 0, which samples input 0.
    for (std::size_t k = 0; k < wa.size(); k += 4) {
        codes.insert(wire::ltr11::code_of(wa[k]));
    }
    EXPECT_GT(codes.size(), 100u);
}

} // namespace

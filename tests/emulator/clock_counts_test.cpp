// Counts between marks for modules and mark sources whose oscillators are off, against the
// formula emulator/README.md gives for them ("Counts between marks, exactly"), worked out here
// in integers: the model's streams (WordSource, the marks of a PulseTrain or of the crate's own
// clock), no sockets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "crateemu/word_source.h"

using namespace crateemu;

namespace {

constexpr Int128 kD = Int128{2} * kTicksPerHour * 1000000000;

Int128 floor_div(Int128 a, Int128 b) {
    const Int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The README's formula. An oscillator with error p and drift d (thousandths of a ppm, per hour)
// has own time F(t) = t + (2 H p t + d t^2) / D at crate tick t.
struct Formula {
    std::int64_t p, d;   // the module's clock
    std::int64_t q, e;   // the marks' source: the sync input's or the crate's clock
    std::int64_t period; // T: of the marks in the source's own ticks
    std::int64_t sample; // P = prescaler x (divider + 1)
    std::int64_t start;  // s: the acquisition's start tick

    static Int128 own_d(std::int64_t t, std::int64_t rate, std::int64_t drift) {
        return Int128{t} * kD + Int128{2} * kTicksPerHour * rate * t + Int128{drift} * t * t;
    }
    // Mark n: the least tick r with G(r) >= n T.
    std::int64_t mark(std::int64_t n) const {
        const Int128 target = Int128{n} * period * kD;
        // G is within 0.1 % of t: search a bracket around n T.
        std::int64_t lo = n * period - n * period / 500 - 2;
        std::int64_t hi = n * period + n * period / 500 + 2;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (own_d(mid, q, e) >= target) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    }
    std::int64_t module_floor(std::int64_t t) const {
        return static_cast<std::int64_t>(floor_div(own_d(t, p, d), kD));
    }
    // N(r): the words sampled before tick r.
    std::int64_t words_before(std::int64_t r) const {
        const std::int64_t first = module_floor(start - 1) + 1; // S
        const std::int64_t own = module_floor(r - 1);
        return own < first ? 0 : (own - first) / sample + 1;
    }
    // Without drift: the count's real value, T (1 + p) / ((1 + q) P).
    double ideal_count() const {
        return static_cast<double>(period) * (1.0 + static_cast<double>(p) * 1e-9) /
               ((1.0 + static_cast<double>(q) * 1e-9) * static_cast<double>(sample));
    }
};

// The word index of every change of the mark word in the first `words` words of `src`.
std::vector<std::uint64_t> mark_changes(WordSource& src, std::uint64_t words) {
    std::vector<std::uint64_t> changes;
    std::vector<std::byte> frame(std::size_t{wire::kMaxDataWordsPerFrame} * wire::kDataWordSize);
    std::uint32_t last = 0;
    bool first = true;
    while (src.produced() < words) {
        const auto n = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(words - src.produced(), wire::kMaxDataWordsPerFrame));
        const std::uint64_t base = src.produced();
        src.generate_pairs(n, frame.data());
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t mark = 0;
            for (int b = 0; b < 4; ++b) {
                mark |= std::to_integer<std::uint32_t>(frame[std::size_t{i} * 8 + 4 + b])
                        << (8 * b);
            }
            if (!first && mark != last) {
                changes.push_back(base + i);
            }
            first = false;
            last = mark;
        }
    }
    return changes;
}

struct Rate {
    const char* name;
    std::int32_t prescaler, divider;
    double period_s; // of the sync input
    int marks;       // intervals to look at
};

// The fastest clock (394.7 kHz) on 1 s marks, the slowest (0.22 Hz) on 600 s ones.
const Rate kRates[] = {{"fastest", 1, 37, 1.0, 3}, {"slowest", 1024, 65535, 600.0, 6}};
const double kPpm[] = {-200.0, -120.5, -0.001, 0.0, 2.53, 30.0, 200.0};

CrateDefinition quiet_crate() {
    CrateDefinition crate;
    for (auto& input : crate.inputs) {
        input = {Waveform::Kind::Dc, 0.0, 0.0, 1.0};
    }
    crate.calibration = default_calibration();
    return crate;
}

AdcSettings settings(const Rate& rate) {
    AdcSettings s;
    s.channel_table[0] = 0x20;
    s.prescaler = rate.prescaler;
    s.divider = rate.divider;
    return s;
}

// Counts of one stream against the formula over `marks` intervals from the first mark that
// shows as a change (one at or before the first word's tick is in it already); the changes'
// word indices too, since a count right by accident on both sides of a wrong mark would not
// show otherwise.
void expect_counts(const Formula& f, WordSource& src, int marks) {
    std::int64_t first = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(static_cast<double>(f.start / f.period) * 0.998) - 2);
    while (f.words_before(f.mark(first)) < 1) {
        ++first;
    }
    const auto words = static_cast<std::uint64_t>(f.words_before(f.mark(first + marks)));
    const auto changes = mark_changes(src, words + 1);
    ASSERT_EQ(changes.size(), static_cast<std::size_t>(marks + 1));
    for (int i = 0; i <= marks; ++i) {
        EXPECT_EQ(changes[static_cast<std::size_t>(i)],
                  static_cast<std::uint64_t>(f.words_before(f.mark(first + i))))
            << "mark " << first + i;
    }
    if (f.d == 0 && f.e == 0) {
        for (std::size_t i = 1; i < changes.size(); ++i) {
            // The floor or the ceiling of the real ratio.
            EXPECT_LT(std::fabs(static_cast<double>(changes[i] - changes[i - 1]) - f.ideal_count()),
                      1.0)
                << i;
        }
    }
}

TEST(ClockCounts, CountsBetweenSyncPulsesFollowTheFormulaFromMinus200ToPlus200Ppm) {
    const CrateDefinition crate = quiet_crate();
    for (const Rate& rate : kRates) {
        for (const double p : kPpm) {
            for (const double q : kPpm) {
                SCOPED_TRACE(std::string(rate.name) + ", module " + std::to_string(p) +
                             " ppm, sync input " + std::to_string(q) + " ppm");
                SyncInput input;
                input.period_s = rate.period_s;
                input.clock.milli_ppm = to_milli_ppm(q);
                const Oscillator source(input.clock);
                const Oscillator module({to_milli_ppm(p), 0});
                const PulseTrain train(input, &source);
                SyncTimeline timeline;
                timeline.set_type(0, 3); // SEC UP
                const AdcSettings s = settings(rate);
                const std::int64_t start = 12345;
                MarkCursor cursor(timeline, train);
                cursor.mark_at(start);
                WordSource src(s, crate, cursor, start, &module);
                const Formula f{to_milli_ppm(p),  0,    to_milli_ppm(q), 0, train.period_ticks(),
                                s.period_ticks(), start};
                expect_counts(f, src, rate.marks);
            }
        }
    }
}

TEST(ClockCounts, InternalMarksFollowTheCrateClockAndDriftsToo) {
    struct Case {
        const char* name;
        ClockError module, crate_clock;
        int type;
    };
    const Case cases[] = {
        {"INT. SEC, crate clock -200 ppm, module +200 ppm", {200000, 0}, {-200000, 0}, 6},
        {"INT. START, crate clock +120.5 ppm, module ideal", {0, 0}, {120500, 0}, 5},
        {"INT. SEC, both drifting", {30000, 5000}, {-10000, -2000}, 6},
    };
    // 1 s marks want words more often than the slowest clock makes them: the fastest clock and
    // the window's default.
    const Rate rates[] = {kRates[0], {"3125 Hz", 64, 74, 1.0, 5}};
    const CrateDefinition crate = quiet_crate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Rate& rate : rates) {
            SCOPED_TRACE(rate.name);
            const Oscillator module(c.module);
            const Oscillator crate_clock(c.crate_clock);
            const PulseTrain silent;
            SyncTimeline timeline;
            timeline.set_type(0, c.type);
            const AdcSettings s = settings(rate);
            MarkCursor cursor(timeline, silent, &crate_clock);
            // Well into a run: the drift has moved the rates by then.
            const std::int64_t start = 2 * kTicksPerHour + 777;
            cursor.mark_at(start);
            WordSource src(s, crate, cursor, start, &module);
            const Formula f{c.module.milli_ppm,
                            c.module.milli_ppm_per_hour,
                            c.crate_clock.milli_ppm,
                            c.crate_clock.milli_ppm_per_hour,
                            kTicksPerSecond,
                            s.period_ticks(),
                            start};
            expect_counts(f, src, rate.marks);
        }
    }
}

} // namespace

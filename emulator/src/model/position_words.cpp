// Production is the unpaced emulator's bottleneck, so words come cheap and stay exact:
// - Dc and Square have one or two words, worked out once; a Square fills the run until its
//   phase crosses half a cycle.
// - Sine and Ramp use a line from the phase to the code before rounding, precomputed per table
//   segment (a sine interpolates linearly within one) or per cycle (a ramp): no division, no
//   range lookup per word. The line decides a code only where rounding cannot go the other way
//   and hands the rest to the direct computation.
// - Within a segment the direct computation is a chain of monotone steps of the phase, so its
//   code is monotone too: when the words at both ends of a stretch have the same code, every
//   word between them has it as well. Slow signals (a code lasts many words) are filled in runs.
//   A ramp's run is as long as the line predicts, its far end checked unless the line puts it
//   clearly inside the code. A sine slow everywhere takes its runs from the list of its edges
//   (SineEdges, one per signal and calibration), one division a run. Any other sine is worked
//   out segment by segment: the line places each edge between two codes ahead, and only a word
//   that lies within kSure of an edge is looked at. Either way the runs of a batch are found
//   before any is stored, so the fills' hard-to-predict ends do not throw that work away.
#include "crateemu/position_words.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/line_codes.h"
#include "wire/ltr11_words.h"

namespace crateemu {
namespace {

// Every magnitude on the way to a code stays below this, in codes, for the line to be used:
// then the line and the direct computation differ by far less than kUndecided.
constexpr double kLineBound = 0x1.0p24;
constexpr std::uint64_t kSegmentMask = (std::uint64_t{1} << (64 - kSineTableBits)) - 1;
// Runs are looked for where a code lasts a few words at least; for faster signals the look
// would cost more than it saves.
constexpr double kRunSlope = 0.25;
// More words than a frame has: a run that long is cut at the end of the call.
constexpr double kFar = 0x1.0p32;
// The largest phase step that takes codes from a list of edges: a frame's words then span less
// than 2^63 of phase, so a distance to an edge fits a signed number.
constexpr std::uint64_t kEdgesMaxStep = std::uint64_t{1} << 46;

// Samples after the one at `phase` before (phase & mask) would wrap; all of them when step is 0.
std::uint64_t samples_within(std::uint64_t phase, std::uint64_t step, std::uint64_t mask,
                             std::uint64_t limit) {
    return step == 0 ? limit : std::min(limit, (mask - (phase & mask)) / step);
}

} // namespace

PositionWords::PositionWords(std::uint32_t position, std::uint8_t channel_byte,
                             const CrateDefinition& crate, WaveGenerator wave,
                             SineEdgesCache* edges)
    : base_(wire::ltr11::make_word(position, channel_byte, 0)),
      range_(wire::ltr11::range_of(channel_byte)), calibration_(crate.calibration[range_]),
      wave_(wave) {
    // Shape +1 at phase 0, -1 from half a cycle on; a Dc value is the same at every phase.
    high_word_ = direct_word(0);
    low_word_ = direct_word(std::uint64_t{1} << 63);
    scale_ = wire::ltr11::kCodeFullScale / (wire::ltr11::kRangeVolts[range_] * calibration_.gain);
    const double bound =
        (std::fabs(wave_.offset()) + std::fabs(wave_.amplitude())) * std::fabs(scale_) +
        std::fabs(calibration_.offset);
    line_exact_ = std::isfinite(bound) && bound < kLineBound;
    if (wave_.kind() == Waveform::Kind::Sine) {
        const double per_rise =
            std::fabs(wave_.amplitude() * scale_ * 0x1.0p-52 * static_cast<double>(wave_.step()));
        sine_steps_per_rise_ = per_rise > 1.0 / kFar ? 1.0 / per_rise : kFar;
        // A sine slow everywhere (its steepest segment, the first, moves less than kRunSlope a
        // word) at a step that leaves a call's words within a quarter cycle takes its codes from
        // the list of its edges.
        const bool slow = per_rise * (kSineTable[1] - kSineTable[0]) < kRunSlope * 0.5;
        if (line_exact_ && slow && wave_.step() > 0 && wave_.step() <= kEdgesMaxStep) {
            const SineEdges::Signal signal{wave_.amplitude(), wave_.offset(), scale_,
                                           calibration_.offset};
            edges_ = edges != nullptr ? edges->get(signal) : SineEdges::make(signal);
        }
    } else if (wave_.kind() == Waveform::Kind::Ramp) {
        // volts = offset + amplitude x ((phase >> 11) x 2^-52 - 1)
        line_at0_ = (wave_.offset() - wave_.amplitude()) * scale_ - calibration_.offset;
        line_slope_ = wave_.amplitude() * scale_ * 0x1.0p-52;
        set_run_rate(line_slope_ * static_cast<double>(wave_.step() >> 11));
    }
}

void PositionWords::set_run_rate(double codes_per_step) {
    dy_ = codes_per_step;
    steps_per_code_ = codes_per_step == 0.0 ? kFar : 1.0 / std::fabs(codes_per_step);
}

std::uint32_t PositionWords::direct_word(std::uint64_t phase) const {
    return base_ | static_cast<std::uint16_t>(wire::ltr11::code_for_volts(
                       wave_.value_at(phase), range_, calibration_.offset, calibration_.gain));
}

[[gnu::always_inline]] inline double PositionWords::sine_line_at(std::uint64_t phase) {
    const std::uint64_t s = phase >> (64 - kSineTableBits);
    if (s != segment_) {
        segment_ = s;
        const double low = kSineTable[s];
        line_at0_ = (wave_.offset() + wave_.amplitude() * low) * scale_ - calibration_.offset;
        line_slope_ = wave_.amplitude() * (kSineTable[s + 1] - low) * scale_ * 0x1.0p-52;
        dy_ = line_slope_ * static_cast<double>(wave_.step());
        steps_per_code_ = std::min(kFar, sine_steps_per_rise_ * kSineRiseInverse[s]);
    }
    // Below 2^52: a signed conversion, one instruction, the same value.
    return line_at0_ +
           line_slope_ * static_cast<double>(static_cast<std::int64_t>(phase & kSegmentMask));
}

template <Waveform::Kind K>
[[gnu::always_inline]] inline PositionWords::Coded PositionWords::code_at(std::uint64_t phase) {
    double y;
    if constexpr (K == Waveform::Kind::Sine) {
        y = sine_line_at(phase);
    } else {
        y = line_at0_ + line_slope_ * static_cast<double>(static_cast<std::int64_t>(phase >> 11));
    }
    const double clamped = std::min(std::max(y, -32768.0), 32767.0);
    const double rounded = (clamped + kRounder) - kRounder;
    if (std::fabs(clamped - rounded) > 0.5 - kUndecided) [[unlikely]] {
        const std::int32_t code = wire::ltr11::code_for_volts(
            wave_.value_at(phase), range_, calibration_.offset, calibration_.gain);
        return {code, y, static_cast<double>(code)};
    }
    return {static_cast<std::int32_t>(rounded), y, rounded};
}

template <Waveform::Kind K>
[[gnu::always_inline]] inline std::uint64_t
PositionWords::run_length(const Coded& here, std::uint64_t phase, std::uint64_t left) {
    if (left == 0 || std::fabs(dy_) >= kRunSlope) {
        return 1;
    }
    double edge = kFar; // the line's distance to the next code in its direction
    if (dy_ > 0 && here.code < 32767) {
        edge = here.code + 0.5 - here.y;
    } else if (dy_ < 0 && here.code > -32768) {
        edge = here.y - (here.code - 0.5);
    }
    const double guess = std::min(kFar, std::max(0.0, edge) * steps_per_code_);
    std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(guess), left);
    // A stretch within one segment (Sine) or one cycle (Ramp) keeps the codes monotone.
    const std::uint64_t mask = K == Waveform::Kind::Sine ? kSegmentMask : ~std::uint64_t{0};
    const std::uint64_t room = mask - (phase & mask);
    const std::uint64_t step = wave_.step();
    std::uint64_t reach = 0;
    if (__builtin_mul_overflow(k, step, &reach) || reach > room) {
        k = std::min(k, room / step); // step > 0 here: reach exceeded room
    }
    // Word k clearly short of the edge by the line is decided as this code or, close to the
    // code's other edge, given it by the direct computation, which is monotone: the words up to
    // it have this code without a look.
    if (k > 0 && (guess - static_cast<double>(k)) * std::fabs(dy_) > kSure) {
        return k + 1;
    }
    for (; k > 0; k /= 2) {
        if (code_at<K>(phase + k * step).code == here.code) {
            return k + 1;
        }
    }
    return 1;
}

template <Waveform::Kind K, typename Out>
void PositionWords::make_by_line(std::uint32_t count, Out& out) {
    if (count == 0) {
        return;
    }
    std::uint64_t phase = wave_.phase();
    const std::uint64_t step = wave_.step();
    std::uint64_t j = 0;
    std::uint64_t held = 0; // words of this code not stored yet
    Coded here = code_at<K>(phase);
    for (;;) {
        const std::uint64_t run = run_length<K>(here, phase, count - j - 1);
        j += run;
        phase += run * step;
        held += run;
        // The next run's first code before this run's words are stored: the fill ends on a
        // branch that is hard to predict, and work queued before it is not thrown away with
        // what follows it. A run cut at a segment's end that goes on with the same code is
        // stored with the next.
        const bool more = j < count;
        Coded next{};
        if (more) {
            next = code_at<K>(phase);
        }
        if (!more || next.code != here.code) {
            out.put(held, base_ | static_cast<std::uint16_t>(here.code));
            held = 0;
        }
        if (!more) {
            return;
        }
        here = next;
    }
}

template <typename Out>
void PositionWords::make_sine(std::uint32_t count, Out& out) {
    // Runs are worked out a batch ahead of being stored: the end of a fill is a branch that is
    // hard to predict, and what was worked out before it is not lost with it.
    struct Run {
        std::uint64_t end; // word index after the run, from the call's first word
        std::int32_t code;
    };
    constexpr std::size_t kBatch = 64;
    Run runs[kBatch];
    std::size_t held = 0;
    std::uint64_t stored = 0;
    const auto flush = [&] {
        for (std::size_t r = 0; r < held; ++r) {
            out.put(runs[r].end - stored, base_ | static_cast<std::uint16_t>(runs[r].code));
            stored = runs[r].end;
        }
        held = 0;
    };
    const auto add = [&](std::uint64_t end, std::int32_t code) {
        if (held > 0 && runs[held - 1].code == code) {
            runs[held - 1].end = end;
            return;
        }
        if (held == kBatch) {
            flush();
        }
        runs[held++] = {end, code};
    };

    std::uint64_t phase = wave_.phase();
    const std::uint64_t step = wave_.step();
    // A segment entered from the one before (its first word within a step of its start) holds
    // `per_segment` words or one more, one more when that word comes within `spare` of the
    // start: no division per segment but for the first.
    const std::uint64_t segment = kSegmentMask + 1;
    const std::uint64_t per_segment = step == 0 ? 0 : segment / step;
    const std::uint64_t spare = step == 0 ? 0 : segment - per_segment * step;
    std::uint64_t j = 0;
    while (j < count) {
        const Coded first = code_at<Waveform::Kind::Sine>(phase); // sets up the segment's line
        const std::uint64_t left = count - j;
        std::uint64_t n = left;
        if (step != 0) {
            const std::uint64_t offset = phase & kSegmentMask;
            n = std::min(left, j == 0 ? (kSegmentMask - offset) / step + 1
                                      : per_segment + (offset < spare ? 1 : 0));
        }
        if (std::fabs(dy_) >= kRunSlope) {
            // Codes change about every word here: one by one.
            add(j + 1, first.code);
            for (std::uint64_t i = 1; i < n; ++i) {
                add(j + i + 1, code_at<Waveform::Kind::Sine>(phase + i * step).code);
            }
        } else {
            sine_segment(first, phase, n,
                         [&](std::uint64_t end, std::int32_t code) { add(j + end, code); });
        }
        j += n;
        phase += n * step;
    }
    flush();
}

template <typename Add>
void PositionWords::sine_segment(const Coded& first, std::uint64_t phase, std::uint64_t n,
                                 const Add& add) {
    // The n words from `phase` on lie in one segment, on one line of slope dy_ a word: their
    // codes are monotone. Each edge between codes ahead is placed by the line; only where a
    // word lies within kSure of an edge (in codes: `zone` words) does the exact code decide.
    std::int32_t code = first.code;
    double value = first.value;
    if (dy_ == 0.0) {
        add(n, code);
        return;
    }
    const bool rising = dy_ > 0;
    const double per_code = steps_per_code_ < kFar ? steps_per_code_ : 1.0 / std::fabs(dy_);
    const double zone = kSure * per_code;
    const double last = static_cast<double>(static_cast<std::int64_t>(n - 1));
    const std::uint64_t step = wave_.step();
    std::uint64_t from = 0; // first word of the current code
    while (rising ? code < 32767 : code > -32768) {
        // Words from the first to the edge ahead.
        const double t = (rising ? value + 0.5 - first.y : first.y - (value - 0.5)) * per_code;
        if (t - zone > last) {
            break; // past the last word
        }
        std::uint64_t past = 0; // the first word beyond the edge
        const std::int32_t before = code;
        // The last word clearly short of the edge (truncation is the floor here, and -1 stands
        // for none), and the last word short of its far side.
        const std::int64_t below = t - zone >= 0.0 ? static_cast<std::int64_t>(t - zone) : -1;
        const auto near = static_cast<std::int64_t>(t + zone);
        if (below >= static_cast<std::int64_t>(from) && near == below) {
            // No word near the edge: the one after it is the first beyond, and one code on
            // (the line moves less than a quarter code a word).
            past = static_cast<std::uint64_t>(below) + 1;
            code += rising ? 1 : -1;
        } else {
            // Look: the first word within reach whose exact code differs. `lo` has the code
            // (it is `from` or clearly short of the edge), `hi` is clearly beyond or the end.
            std::uint64_t lo = from;
            if (below > static_cast<std::int64_t>(from)) {
                lo = static_cast<std::uint64_t>(below);
            }
            std::uint64_t hi = n;
            if (t + zone + 1.0 < static_cast<double>(n)) {
                hi = static_cast<std::uint64_t>(near) + 1;
            }
            std::int32_t beyond = code;
            while (hi - lo > 1) {
                const std::uint64_t mid = lo + (hi - lo) / 2;
                const std::int32_t c = code_at<Waveform::Kind::Sine>(phase + mid * step).code;
                if (c == code) {
                    lo = mid;
                } else {
                    hi = mid;
                    beyond = c;
                }
            }
            if (hi == n) {
                break; // no change among these words
            }
            if (beyond == code) {
                beyond = code_at<Waveform::Kind::Sine>(phase + hi * step).code;
            }
            past = hi;
            code = beyond;
        }
        add(past, before);
        value = static_cast<double>(code);
        from = past;
    }
    add(n, code);
}

template <typename Add>
void PositionWords::exact_runs(std::uint64_t phase0, std::uint64_t from, std::uint64_t to,
                               const Add& add) {
    // Within one table segment the exact codes are monotone: a stretch whose ends agree is one
    // code, and where they differ the change is found by halving.
    const std::uint64_t step = wave_.step();
    const auto code_of = [&](std::uint64_t w) {
        return code_at<Waveform::Kind::Sine>(phase0 + w * step).code;
    };
    std::uint64_t a = from;
    while (a < to) {
        // The words of this call in a's segment.
        const std::uint64_t pa = phase0 + a * step;
        const std::uint64_t in_segment = (kSegmentMask - (pa & kSegmentMask)) / step + 1;
        const std::uint64_t b = std::min(to, a + in_segment);
        std::int32_t code = code_of(a);
        while (a < b) {
            if (code_of(b - 1) == code) {
                add(b, code);
                a = b;
                break;
            }
            std::uint64_t lo = a;     // has `code`
            std::uint64_t hi = b - 1; // has another
            while (hi - lo > 1) {
                const std::uint64_t mid = lo + (hi - lo) / 2;
                (code_of(mid) == code ? lo : hi) = mid;
            }
            add(hi, code);
            a = hi;
            code = code_of(hi);
        }
    }
}

template <typename Out>
void PositionWords::make_from_edges(std::uint32_t count, Out& out) {
    struct Run {
        std::uint64_t end;
        std::int32_t code;
    };
    constexpr std::size_t kBatch = 64;
    Run runs[kBatch];
    std::size_t held = 0;
    std::uint64_t stored = 0;
    const auto flush = [&] {
        for (std::size_t r = 0; r < held; ++r) {
            out.put(runs[r].end - stored, base_ | static_cast<std::uint16_t>(runs[r].code));
            stored = runs[r].end;
        }
        held = 0;
    };
    const auto add = [&](std::uint64_t end, std::int32_t code) {
        if (end <= (held > 0 ? runs[held - 1].end : stored)) {
            return;
        }
        if (held > 0 && runs[held - 1].code == code) {
            runs[held - 1].end = end;
            return;
        }
        if (held == kBatch) {
            flush();
        }
        runs[held++] = {end, code};
    };

    const std::vector<SineEdges::Edge>& edges = edges_->edges();
    const std::size_t n = edges.size();
    const std::uint64_t phase0 = wave_.phase();
    const std::uint64_t step = wave_.step();
    if (edge_ >= n) {
        // The edge at or before the first word, and the code before it.
        edge_ = (edges_->after(phase0) + n - 1) % n;
        edge_code_ = edges[(edge_ + n - 1) % n].code;
    }
    const auto span = static_cast<std::int64_t>(std::uint64_t{count - 1} * step);
    std::uint64_t j = 0; // the words before it are worked out
    for (;;) {
        const SineEdges::Edge& e = edges[edge_];
        // The list is read in order, far from the cache by a stream's turn: ask ahead.
        __builtin_prefetch(&edges[std::min(edge_ + 16, n - 1)]);
        // Ahead of the first word, or (< 0) behind it.
        const auto dist = static_cast<std::int64_t>(e.phase - phase0);
        const auto zone = static_cast<std::int64_t>(std::uint64_t{e.zone} << SineEdges::kZoneShift);
        if (dist - zone > span) {
            break; // the rest of the words come before it, clearly
        }
        if (zone == 0 && e.code == edge_code_) {
            edge_ = edge_ + 1 == n ? 0 : edge_ + 1; // a segment's start that changes nothing
            continue;
        }
        // The first word at or past the edge, and whether the words either side are clear.
        const std::uint64_t past =
            dist <= 0 ? 0 : (static_cast<std::uint64_t>(dist) + step - 1) / step;
        const auto at = [&](std::uint64_t w) { return static_cast<std::int64_t>(w * step); };
        const bool clear =
            zone == 0 || ((past == 0 || dist - at(past - 1) > zone) && at(past) - dist >= zone);
        if (clear) {
            if (past >= count) {
                break;
            }
            add(past, edge_code_);
            j = std::max(j, past);
        } else {
            // The words near the edge are looked at, up to the first clearly past it.
            const auto reach = dist + zone;
            std::uint64_t beyond = count;
            if (reach < span) {
                beyond = static_cast<std::uint64_t>(reach) / step + 1;
            }
            const std::uint64_t near =
                std::max(j, dist - zone > 0 ? static_cast<std::uint64_t>(dist - zone) / step : 0);
            add(near, edge_code_);
            exact_runs(phase0, near, beyond, add);
            j = std::max(j, beyond);
            if (beyond >= count) {
                break; // the next call looks again
            }
        }
        edge_code_ = e.code;
        edge_ = edge_ + 1 == n ? 0 : edge_ + 1;
    }
    add(count, edge_code_);
    flush();
}

void PositionWords::make(std::uint32_t count, WordArray& out) {
    make_into(count, out);
}

void PositionWords::make(std::uint32_t count, PairArray& out) {
    make_into(count, out);
}

template <typename Out>
void PositionWords::make_into(std::uint32_t count, Out& out) {
    const Waveform::Kind kind = wave_.kind();
    if (kind == Waveform::Kind::Dc) {
        out.put(count, high_word_);
    } else if (kind == Waveform::Kind::Square) {
        std::uint64_t phase = wave_.phase();
        const std::uint64_t step = wave_.step();
        for (std::uint64_t j = 0; j < count;) {
            // Same word until the phase crosses into the other half of the cycle.
            const std::uint64_t run =
                1 + samples_within(phase, step, ~std::uint64_t{0} >> 1, count - j - 1);
            out.put(run, (phase >> 63) == 0 ? high_word_ : low_word_);
            j += run;
            phase += run * step;
        }
    } else if (!line_exact_) {
        std::uint64_t phase = wave_.phase();
        for (std::uint32_t j = 0; j < count; ++j, phase += wave_.step()) {
            out.put(1, direct_word(phase));
        }
    } else if (kind == Waveform::Kind::Ramp) {
        make_by_line<Waveform::Kind::Ramp>(count, out);
    } else if (edges_) {
        make_from_edges(count, out);
    } else if (wave_.step() > kSegmentMask / 4) {
        // Segments of a few words: word by word, as a fast signal is anyway.
        make_by_line<Waveform::Kind::Sine>(count, out);
    } else {
        make_sine(count, out);
    }
    wave_.skip(count);
}

} // namespace crateemu

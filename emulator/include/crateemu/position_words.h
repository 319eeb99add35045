// The words of one channel-table position of an acquisition: its input's waveform sampled at
// every channel-count-th conversion, turned into a code through the module's calibration, with
// the word's position and channel byte. Exactly the words of WaveGenerator::next() and
// wire::ltr11::code_for_volts(), made at a few instructions a word (see position_words.cpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crateemu/pair_fill.h"
#include "crateemu/scenario.h"
#include "crateemu/sine_edges.h"
#include "crateemu/waveform.h"
#include "wire/codec.h"
#include "wire/messages.h"

namespace crateemu {

// Where PositionWords::make() puts a position's words, a run of equal words at a time.
// Words into an array: words[0], words[stride], ...
struct WordArray {
    std::uint32_t* at;
    std::size_t stride;
    void put(std::uint64_t n, std::uint32_t word) {
        if (stride == 1) {
            std::fill_n(at, n, word);
        } else {
            for (std::uint64_t k = 0; k < n; ++k) {
                at[k * stride] = word;
            }
        }
        at += n * stride;
    }
};

// Words straight into the (data word, mark) pairs of a Data payload, every one with `mark`:
// one store per word, no array in between. `at` is the pair of the first word, `stride` the
// bytes from one of the position's pairs to its next.
struct PairArray {
    std::byte* at;
    std::size_t stride;
    std::uint32_t mark;
    void put(std::uint64_t n, std::uint32_t word) {
        // Through locals: stores through std::byte* may alias this object, and the compiler
        // would load `at` again after every store.
        std::byte* const p = at;
        const std::size_t s = stride;
        if constexpr (std::endian::native == std::endian::little) {
            const std::uint64_t both = (std::uint64_t{mark} << 32) | word;
            if (s == wire::kDataWordSize) {
                // A run of one channel: a plain fill (pair_fill.cpp) from eight pairs on.
                if (n >= 8) {
                    fill_pairs_long(p, n, both);
                } else {
                    for (std::uint64_t k = 0; k < n; ++k) {
                        std::memcpy(p + k * wire::kDataWordSize, &both, sizeof both);
                    }
                }
            } else {
                for (std::uint64_t k = 0; k < n; ++k) {
                    std::memcpy(p + k * s, &both, sizeof both);
                }
            }
        } else {
            for (std::uint64_t k = 0; k < n; ++k) {
                wire::put_data_pair(p + k * s, word, mark);
            }
        }
        at = p + n * s;
    }
};

class PositionWords {
public:
    // `edges`, when given, shares the lists of slow sines' edges between positions (a list
    // is made for this position alone otherwise).
    PositionWords(std::uint32_t position, std::uint8_t channel_byte, const CrateDefinition& crate,
                  WaveGenerator wave, SineEdgesCache* edges = nullptr);

    // Makes the position's next `count` words into `out`.
    void make(std::uint32_t count, WordArray& out);
    void make(std::uint32_t count, PairArray& out);

private:
    struct Coded {
        std::int32_t code;
        double y;     // the line's value before rounding
        double value; // the code as a double, for work that would wait for a conversion
    };
    void set_run_rate(double codes_per_step);
    std::uint32_t direct_word(std::uint64_t phase) const;
    // Sine: the line's value at `phase`, its segment's line set up first.
    double sine_line_at(std::uint64_t phase);
    template <Waveform::Kind K>
    Coded code_at(std::uint64_t phase);
    // Words from `phase` on that share the code `here` of the word at it, at most left + 1.
    template <Waveform::Kind K>
    std::uint64_t run_length(const Coded& here, std::uint64_t phase, std::uint64_t left);
    template <Waveform::Kind K, typename Out>
    void make_by_line(std::uint32_t count, Out& out);
    template <typename Out>
    void make_sine(std::uint32_t count, Out& out);
    // A slow sine from the list of its edges (edges_).
    template <typename Out>
    void make_from_edges(std::uint32_t count, Out& out);
    // Runs of the words [from, to) of this call (the first at `phase0`), each code looked at:
    // add(end, code) for each run.
    template <typename Add>
    void exact_runs(std::uint64_t phase0, std::uint64_t from, std::uint64_t to, const Add& add);
    // The runs of the n words from `phase` on, all in one table segment and the first of them
    // `first`: add(end, code) for each, `end` counted from the first word.
    template <typename Add>
    void sine_segment(const Coded& first, std::uint64_t phase, std::uint64_t n, const Add& add);
    template <typename Out>
    void make_into(std::uint32_t count, Out& out);

    std::uint32_t base_; // tag, position in the frame, channel byte
    unsigned range_;
    wire::Calibration calibration_;
    WaveGenerator wave_;
    std::uint32_t high_word_ = 0; // Dc, Square: the word for shape +1
    std::uint32_t low_word_ = 0;  // Square: the word for shape -1
    double scale_ = 0.0;          // codes per volt
    bool line_exact_ = false;     // the line is close enough to decide codes (see .cpp)
    // The line from the phase to the code before rounding: for Sine over the low bits of the
    // phase within one table segment, for Ramp over phase >> 11 for the whole cycle.
    std::uint64_t segment_ = ~std::uint64_t{0};
    double line_at0_ = 0.0;
    double line_slope_ = 0.0;
    double dy_ = 0.0;                  // the line's change from one word to the next, in codes
    double steps_per_code_ = 0.0;      // 1 / |dy_|, large when dy_ is 0
    double sine_steps_per_rise_ = 0.0; // Sine: steps_per_code_ over kSineRiseInverse[segment]
    // A slow sine's edges, the next one ahead (npos until the first call) and the code before it.
    std::shared_ptr<const SineEdges> edges_;
    std::size_t edge_ = static_cast<std::size_t>(-1);
    std::int32_t edge_code_ = 0;
};

} // namespace crateemu

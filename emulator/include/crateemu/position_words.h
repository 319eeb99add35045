// The words of one channel-table position of an acquisition: its input's waveform sampled at
// every channel-count-th conversion, turned into a code through the module's calibration, with
// the word's position and channel byte. Exactly the words of WaveGenerator::next() and
// wire::ltr11::code_for_volts(), made at a few instructions a word (see position_words.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "crateemu/scenario.h"
#include "crateemu/waveform.h"
#include "wire/messages.h"

namespace crateemu {

class PositionWords {
public:
    PositionWords(std::uint32_t position, std::uint8_t channel_byte, const CrateDefinition& crate,
                  WaveGenerator wave);

    // Makes the position's next `count` words into words[0], words[stride], ...
    void make(std::uint32_t count, std::uint32_t* words, std::size_t stride);

private:
    struct Coded {
        std::int32_t code;
        double y; // the line's value before rounding
    };
    void set_run_rate(double codes_per_step);
    std::uint32_t direct_word(std::uint64_t phase) const;
    template <Waveform::Kind K>
    Coded code_at(std::uint64_t phase);
    template <Waveform::Kind K>
    void make_by_line(std::uint32_t count, std::uint32_t* words, std::size_t stride);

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
    double dy_ = 0.0;             // the line's change from one word to the next, in codes
    double steps_per_code_ = 0.0; // 1 / |dy_|, large when dy_ is 0
};

} // namespace crateemu

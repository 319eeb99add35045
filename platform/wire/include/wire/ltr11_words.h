// Layout of an LTR11 data word and the code <-> volts relation, shared by the emulated module
// that produces words and the client library that converts them.
//
//   bits 29-31  tag, always kWordTag: a word without it is not an LTR11 data word
//   bits 24-28  position of the word in its frame, 0 .. channel count - 1
//   bits 16-23  the channel-table byte the word was sampled with
//   bits  0-15  ADC code, two's complement
//
// The module measures code_raw; its calibration for the range says how it relates to the ideal
// code: ideal = (raw + offset) * gain, and volts = ideal / kCodeFullScale * range full scale.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace wire::ltr11 {

inline constexpr std::uint32_t kWordTag = 0x5; // 0b101
inline constexpr double kCodeFullScale = 32767.0;
inline constexpr std::array<double, 4> kRangeVolts = {10.0, 2.5, 0.6, 0.15};

// Base clock of the module in ticks per second, and the frame clock's limits.
inline constexpr std::int64_t kBaseClockHz = 15000000;
inline constexpr std::int64_t kMaxAdcClockHz = 400000;
inline constexpr std::array<std::int32_t, 5> kPrescalers = {1, 8, 64, 256, 1024};

constexpr std::uint32_t make_word(std::uint32_t position, std::uint8_t channel_byte,
                                  std::int16_t code) {
    return (kWordTag << 29) | ((position & 0x1Fu) << 24) | (std::uint32_t{channel_byte} << 16) |
           static_cast<std::uint16_t>(code);
}

constexpr bool has_tag(std::uint32_t word) {
    return (word >> 29) == kWordTag;
}
constexpr std::uint32_t position_of(std::uint32_t word) {
    return (word >> 24) & 0x1Fu;
}
constexpr std::uint8_t channel_byte_of(std::uint32_t word) {
    return static_cast<std::uint8_t>(word >> 16);
}
constexpr std::int16_t code_of(std::uint32_t word) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word & 0xFFFFu));
}

constexpr unsigned range_of(std::uint8_t channel_byte) {
    return (channel_byte >> 6) & 3u;
}
constexpr unsigned input_of(std::uint8_t channel_byte) {
    return channel_byte & 31u;
}
constexpr bool ground_referenced(std::uint8_t channel_byte) {
    return (channel_byte >> 5) & 1u;
}

// The code a module with this calibration reports for `volts` in `range`, saturated.
inline std::int16_t code_for_volts(double volts, unsigned range, double offset, double gain) {
    const double ideal = volts / kRangeVolts[range & 3u] * kCodeFullScale;
    double raw = std::nearbyint(ideal / gain - offset);
    if (raw > 32767.0) {
        raw = 32767.0;
    }
    if (raw < -32768.0) {
        raw = -32768.0;
    }
    return static_cast<std::int16_t>(raw);
}

inline double calibrated_code(std::int16_t raw, double offset, double gain) {
    return (static_cast<double>(raw) + offset) * gain;
}

inline double volts_for_code(double code, unsigned range) {
    return code / kCodeFullScale * kRangeVolts[range & 3u];
}

} // namespace wire::ltr11

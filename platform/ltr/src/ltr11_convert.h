// LTR11_ProcessData's work on plain values, so it is tested without a connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "wire/messages.h"

namespace ltr {

struct Ltr11Config {
    std::int32_t channel_count = 0; // 1..32
    std::array<std::uint8_t, wire::kChannelTableSize> table{};
    std::array<wire::Calibration, wire::kRangeCount> calibration{};
};

// Converts up to `size` words into `dest` from the first frame start (position 0) on. `size`
// becomes the number of values written, also when a word breaks the frame order (the values
// before it stay valid). Returns 0, LTR11_ERROR_DATA_FORMAT or LTR11_ERROR_DATA_ORDER.
// Classifies every word on its own: the reference the fast conversion is held to.
std::int32_t convert_words(const Ltr11Config& config, const std::uint32_t* src, double* dest,
                           std::int32_t& size, bool calibrate, bool volts);

// The same conversion with the configuration turned into per-position tables once, when the
// module accepts it: a run of words whose high halves equal the expected ones (tag, position,
// channel byte) is a run of valid words in frame order, so one compare per word replaces the
// classification and the arithmetic needs no range lookup. A run with any other word goes
// through the reference, which finds the fault and its exact status. Values are bit for bit
// those of convert_words.
class Ltr11Conversion {
public:
    explicit Ltr11Conversion(const Ltr11Config& config);

    std::int32_t convert(const std::uint32_t* src, double* dest, std::int32_t& size, bool calibrate,
                         bool volts) const;

    // Words per table run: whole frames, at least kMinPeriod words (0: no tables, the
    // configuration is outside what a module accepts and every word takes the reference path).
    std::size_t period() const { return period_; }

    static constexpr std::size_t kMinPeriod = 64;
    static constexpr std::size_t kMaxPeriod = kMinPeriod + wire::kChannelTableSize;

private:
    template <bool Calibrate, bool Volts>
    std::int32_t run(const std::uint32_t* src, double* dest, std::int32_t& size) const;

    Ltr11Config config_;
    std::size_t period_ = 0;
    std::array<std::uint32_t, kMaxPeriod> expected_{}; // high 16 bits of the word at each place
    std::array<double, kMaxPeriod> offset_{};
    std::array<double, kMaxPeriod> gain_{};
    std::array<double, kMaxPeriod> full_scale_{}; // volts of the range's full-scale code
};

} // namespace ltr

// LTR11_ProcessData's work on plain values, so it is tested without a connection.
#pragma once

#include <array>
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
std::int32_t convert_words(const Ltr11Config& config, const std::uint32_t* src, double* dest,
                           std::int32_t& size, bool calibrate, bool volts);

} // namespace ltr

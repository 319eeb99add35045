// What an LTR11 accepts as its ADC configuration, and what an accepted one means for its clock.
#pragma once

#include <array>
#include <cstdint>

#include "wire/messages.h"

namespace crateemu {

struct AdcSettings {
    std::int32_t channel_count = 1;
    std::array<std::uint8_t, wire::kChannelTableSize> channel_table{};
    std::int32_t prescaler = 64;
    std::int32_t divider = 74;

    // Ticks of the 15 MHz base clock between two conversions (one word each).
    std::int64_t period_ticks() const {
        return std::int64_t{prescaler} * (std::int64_t{divider} + 1);
    }
    double channel_rate_khz() const {
        return 15000.0 / (static_cast<double>(prescaler) * (static_cast<double>(divider) + 1.0)) /
               static_cast<double>(channel_count);
    }
};

// 0 and the settings, or the status the module refuses them with, checked in a fixed order:
// mode, channel count, prescaler, divider, rate, channel table.
std::int32_t check_adc(const wire::SetAdc& request, AdcSettings& accepted);

} // namespace crateemu

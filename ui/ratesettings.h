// The clock settings shared by START and the rate preview.
#pragma once

#include <array>
#include <cstdint>

// Indexed by the item index of ComboBox4, whose entries are these numbers in this order.
inline constexpr std::array<std::int32_t, 5> PrescalerTable = {1, 8, 64, 256, 1024};

// The module's base clock, which the prescaler and the divider divide down.
inline constexpr long double AdcBaseClockKHz = 15000.0L;
inline constexpr long double HertzPerKilohertz = 1000.0L;

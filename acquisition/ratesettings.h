// The clock settings shared by START, the rate preview and every program that configures an
// LTR11 the way START does.
#pragma once

#include <array>
#include <cstdint>

// Indexed by the item index of ComboBox4, whose entries are these numbers in this order.
inline constexpr std::array<std::int32_t, 5> PrescalerTable = {1, 8, 64, 256, 1024};

// The module's base clock, which the prescaler and the divider divide down.
inline constexpr long double AdcBaseClockKHz = 15000.0L;
inline constexpr long double HertzPerKilohertz = 1000.0L;

// The module's conversion rate in hertz for a clock divisor (prescaler x (divider + 1)), in
// extended precision and in this order: the base clock in kilohertz over the divisor, then times
// 1000. The caller makes the divisor: the window's preview in its wrapping 32-bit product, after
// refusing a zero one itself.
inline long double ConversionRateHz(long double divisor) {
    return AdcBaseClockKHz / divisor * HertzPerKilohertz;
}

// The total rate over all channels in hertz, in extended precision and in this order: the
// channel count times the per-channel rate, then times 1000.
inline long double TotalRateHz(std::int32_t channelCount, double channelRateKHz) {
    return static_cast<long double>(channelCount) * static_cast<long double>(channelRateKHz) *
           HertzPerKilohertz;
}

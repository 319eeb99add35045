// The LTR11 configuration START writes before it asks the library to accept it, for every program
// that opens a module the way START does.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ltr11api.h"

// The limits of the window's settings controls (NCH, DEVIDER) and its defaults.
inline constexpr std::int32_t MinChannels = 1;
inline constexpr std::int32_t MaxChannels = 32; // the module's ground-referenced inputs
inline constexpr std::int32_t MinDivider = 1;
inline constexpr std::int32_t MaxDivider = 65537;
inline constexpr std::int32_t DefaultChannels = 1;
inline constexpr std::int32_t DefaultPrescaler = 64;
inline constexpr std::int32_t DefaultDivider = 74;

// The synchronisation types by the captions of the window's choice; the index is the type.
inline constexpr std::array<std::string_view, 7> SyncTypeCaptions = {
    "NONE", "START UP", "START DOWN", "SEC. UP", "SEC. DOWN", "INT. START", "INT. SEC"};

// Writes StartMode, InputMode, ChannelCount, AdcMode, Divider, Prescaler and the channel table
// (0x20 + i: input i against ground, 10 V range) in START's order. `channels` must lie within
// MinChannels..MaxChannels; table entries from `channels` on keep their content.
void WriteModuleConfiguration(Ltr11Record& module, std::int32_t channels, std::int32_t divider,
                              std::int32_t prescaler);

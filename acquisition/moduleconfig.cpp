/*
 * Fills the record's acquisition settings and channel table; it calls no library function, so the
 * caller must still have the library accept them.
 */
#include "moduleconfig.h"

namespace {

constexpr std::uint8_t FirstChannelByte = 0x20; // input 0 against ground, 10 V range

} // namespace

void WriteModuleConfiguration(Ltr11Record& module, std::int32_t channels, std::int32_t divider,
                              std::int32_t prescaler) {
    module.StartMode = 0;
    module.InputMode = 2;
    module.ChannelCount = channels;
    module.AdcMode = 0;
    module.Divider = divider;
    module.Prescaler = prescaler;
    // Three channels give 0x20, 0x21 and 0x22; with 32 the last entry is 0x3F.
    for (std::int32_t i = 0; i < channels; ++i) {
        module.ChannelTable[i] = static_cast<std::uint8_t>(FirstChannelByte + i);
    }
}

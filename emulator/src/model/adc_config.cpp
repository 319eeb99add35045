/*
 * Checks an ADC request field by field and copies the settings out only after the last check, so a
 * refused request leaves the caller's accepted settings untouched.
 */
#include "crateemu/adc_config.h"

#include <algorithm>

#include "ltrapidefine.h"
#include "wire/ltr11_words.h"

namespace crateemu {

std::int32_t check_adc(const wire::SetAdc& r, AdcSettings& accepted) {
    if (r.start_mode != 0 || r.input_mode < 0 || r.input_mode > 2 || r.adc_mode != 0) {
        return LTR11_ERROR_MODE;
    }
    if (r.channel_count < 1 ||
        r.channel_count > static_cast<std::int32_t>(wire::kChannelTableSize)) {
        return LTR11_ERROR_CHANNEL_COUNT;
    }
    const auto& p = wire::ltr11::kPrescalers;
    if (std::find(p.begin(), p.end(), r.prescaler) == p.end()) {
        return LTR11_ERROR_PRESCALER;
    }
    if (r.divider < 1 || r.divider > 65535) {
        return LTR11_ERROR_DIVIDER;
    }
    // Widened to 64 bits before multiplying; the rate test below then compares products, so no
    // division can round a slightly excessive rate down to the limit.
    const std::int64_t period = std::int64_t{r.prescaler} * (std::int64_t{r.divider} + 1);
    if (wire::ltr11::kBaseClockHz > wire::ltr11::kMaxAdcClockHz * period) {
        return LTR11_ERROR_RATE_TOO_HIGH;
    }
    // Only the entries in use are checked, and the count check above keeps the index inside the
    // table. Inputs 16 and up pass only when ground referenced.
    for (std::int32_t i = 0; i < r.channel_count; ++i) {
        const std::uint8_t b = r.channel_table[static_cast<std::size_t>(i)];
        if (!wire::ltr11::ground_referenced(b) && wire::ltr11::input_of(b) >= 16) {
            return LTR11_ERROR_CHANNEL_TABLE;
        }
    }
    accepted.channel_count = r.channel_count;
    accepted.channel_table = r.channel_table;
    accepted.prescaler = r.prescaler;
    accepted.divider = r.divider;
    return LTR_OK;
}

} // namespace crateemu

/*
 * Checks how an ADC configuration message is accepted or refused, and how settings turn into a
 * rate. Small edits, each made to a fresh copy of one accepted message, go through check_adc. Rows
 * that break two rules at once fix the order of refusals: mode before count, count before
 * prescaler, divider before rate, rate before channel table. Accepted values must reach the
 * settings, and refused ones must leave them alone. The second test fills the settings directly
 * and checks the arithmetic.
 */
#include <gtest/gtest.h>

#include "crateemu/adc_config.h"
#include "ltrapidefine.h"

using namespace crateemu;

namespace {

// The base that each row edits: 64 * (74 + 1) = 4800 ticks of a 15000 kHz clock, 3.125 kHz. Fields
// not set here keep their defaults, which the "accepted" row shows to be valid.
wire::SetAdc good() {
    wire::SetAdc a;
    a.channel_count = 2;
    a.channel_table[0] = 0x20;
    a.channel_table[1] = 0x21;
    a.prescaler = 64;
    a.divider = 74;
    return a;
}

TEST(AdcConfig, RefusalsComeInTheirOrder) {
    struct Case {
        const char* name;
        void (*change)(wire::SetAdc&);
        std::int32_t status;
    };
    const Case cases[] = {
        {"accepted", [](wire::SetAdc&) {}, LTR_OK},
        {"start mode", [](wire::SetAdc& a) { a.start_mode = 1; }, LTR11_ERROR_MODE},
        {"input mode 3", [](wire::SetAdc& a) { a.input_mode = 3; }, LTR11_ERROR_MODE},
        {"input mode 2", [](wire::SetAdc& a) { a.input_mode = 2; }, LTR_OK},
        {"adc mode", [](wire::SetAdc& a) { a.adc_mode = -1; }, LTR11_ERROR_MODE},
        {"mode before count",
         [](wire::SetAdc& a) {
             a.adc_mode = 1;
             a.channel_count = 0;
         },
         LTR11_ERROR_MODE},
        {"no channels", [](wire::SetAdc& a) { a.channel_count = 0; }, LTR11_ERROR_CHANNEL_COUNT},
        {"33 channels", [](wire::SetAdc& a) { a.channel_count = 33; }, LTR11_ERROR_CHANNEL_COUNT},
        {"count before prescaler",
         [](wire::SetAdc& a) {
             a.channel_count = 33;
             a.prescaler = 2;
         },
         LTR11_ERROR_CHANNEL_COUNT},
        {"prescaler 2", [](wire::SetAdc& a) { a.prescaler = 2; }, LTR11_ERROR_PRESCALER},
        {"prescaler 0", [](wire::SetAdc& a) { a.prescaler = 0; }, LTR11_ERROR_PRESCALER},
        {"prescaler 1024", [](wire::SetAdc& a) { a.prescaler = 1024; }, LTR_OK},
        {"divider 0", [](wire::SetAdc& a) { a.divider = 0; }, LTR11_ERROR_DIVIDER},
        {"divider 65536", [](wire::SetAdc& a) { a.divider = 65536; }, LTR11_ERROR_DIVIDER},
        {"divider 65535", [](wire::SetAdc& a) { a.divider = 65535; }, LTR_OK},
        {"divider before rate",
         [](wire::SetAdc& a) {
             a.prescaler = 1;
             a.divider = 0;
         },
         LTR11_ERROR_DIVIDER},
        {"405 kHz",
         [](wire::SetAdc& a) {
             a.prescaler = 1;
             a.divider = 36; // 15000 / 37 = 405.4 kHz
         },
         LTR11_ERROR_RATE_TOO_HIGH},
        {"375 kHz",
         [](wire::SetAdc& a) {
             // 8 * (4 + 1) = 40 ticks, and 15000 / 40 = 375 kHz.
             a.prescaler = 8;
             a.divider = 4;
         },
         LTR_OK},
        {"differential input 16", [](wire::SetAdc& a) { a.channel_table[1] = 0x10; },
         LTR11_ERROR_CHANNEL_TABLE},
        {"ground referenced input 31", [](wire::SetAdc& a) { a.channel_table[1] = 0x3F; }, LTR_OK},
        {"byte beyond the count ignored", [](wire::SetAdc& a) { a.channel_table[2] = 0x1F; },
         LTR_OK},
        {"rate before table",
         [](wire::SetAdc& a) {
             // 15000 / 2 = 7500 kHz is too fast and the table entry is bad as well; the rate must
             // be reported.
             a.prescaler = 1;
             a.divider = 1;
             a.channel_table[0] = 0x10;
         },
         LTR11_ERROR_RATE_TOO_HIGH},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        wire::SetAdc a = good();
        k.change(a);
        AdcSettings s;
        // Start values that differ from good(), so a copy and an untouched struct can be told
        // apart. The row with prescaler 1024 still shows the copy by its divider, 74 instead of 9.
        s.prescaler = 1024;
        s.divider = 9;
        EXPECT_EQ(check_adc(a, s), k.status);
        if (k.status == LTR_OK) {
            EXPECT_EQ(s.prescaler, a.prescaler);
            EXPECT_EQ(s.divider, a.divider);
        } else {
            EXPECT_EQ(s.prescaler, 1024) << "a refused configuration must change nothing";
            EXPECT_EQ(s.divider, 9);
        }
    }
}

TEST(AdcConfig, RateAndPeriod) {
    AdcSettings s;
    s.channel_count = 1;
    s.prescaler = 64;
    s.divider = 74;
    EXPECT_EQ(s.period_ticks(), 4800);
    EXPECT_DOUBLE_EQ(s.channel_rate_khz(), 3.125);
    s.channel_count = 3;
    s.prescaler = 8;
    s.divider = 4;
    EXPECT_EQ(s.period_ticks(), 40);
    // The channels share the converter: 375 kHz over three is 125 kHz each.
    EXPECT_DOUBLE_EQ(s.channel_rate_khz(), 15000.0 / 40.0 / 3.0);
}

} // namespace

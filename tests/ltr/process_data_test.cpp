// LTR11_ProcessData: alignment to the first frame start, the frame-order checks and the
// calibration and volts arithmetic.
#include <cmath>

#include "client_fixture.h"
#include "ltr11_convert.h"
#include "wire/ltr11_words.h"

using namespace testsrv;
using wire::ltr11::make_word;

namespace {

// Bits 6 and 7 of a table byte pick the range and with it the calibration entry: 0x20 uses
// calibration[0], 0x61 uses calibration[1] and 0xE2 uses calibration[3]. Entry 2 belongs to no
// channel here and keeps its default. Each pair is an offset, then a gain.
ltr::Ltr11Config three_channels() {
    ltr::Ltr11Config c;
    c.channel_count = 3;
    c.table[0] = 0x20;            // input 0, 10 V
    c.table[1] = 0x20 | 0x40 | 1; // input 1, 2.5 V
    c.table[2] = 0x20 | 0xC0 | 2; // input 2, 0.15 V
    c.calibration[0] = {10.0, 1.5};
    c.calibration[1] = {-4.0, 0.5};
    c.calibration[3] = {0.0, 2.0};
    return c;
}

// Takes the channel byte from the table, so the word passes the format check at its position. Rows
// that need a mismatch call make_word directly.
std::uint32_t w(const ltr::Ltr11Config& c, std::uint32_t pos, std::int16_t code) {
    return make_word(pos, c.table[pos], code);
}

struct Case {
    const char* name;
    std::vector<std::uint32_t> words; // built against three_channels()
    std::int32_t status;
    // Both the expected size after the call and the index from which the output must be untouched.
    std::int32_t written;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ProcessTable : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessTable, StatusAndCount) {
    const Case& k = GetParam();
    // Four spare elements and a fill of -999, a value no row's codes produce, make a write past
    // the reported count visible.
    std::vector<double> dest(k.words.size() + 4, -999.0);
    // Goes in as the number of words and comes back as the number of values written, also when the
    // status is an error.
    auto size = static_cast<std::int32_t>(k.words.size());
    EXPECT_EQ(ltr::convert_words(three_channels(), k.words.data(), dest.data(), size, false, false),
              k.status);
    EXPECT_EQ(size, k.written);
    for (std::size_t i = static_cast<std::size_t>(k.written); i < dest.size(); ++i) {
        EXPECT_EQ(dest[i], -999.0) << "wrote past the values it reported, at " << i;
    }
}

const ltr::Ltr11Config kC = three_channels();

// The rows separate two kinds of refusal. A right position with the wrong channel byte is a format
// error (0x21 where the table has 0x61), while a tagged word at an unexpected position is an order
// error. Values converted before the bad word still count: in WrongPosition, position 2 arrives
// where 1 is due, so one value is reported. Words skipped while looking for position 0 do not
// count, so AlignsToTheFirstFrameStart turns four words into two values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessTable,
    ::testing::Values(
        Case{"WholeFrames", {w(kC, 0, 1), w(kC, 1, 2), w(kC, 2, 3), w(kC, 0, 4)}, 0, 4},
        Case{"AlignsToTheFirstFrameStart",
             {w(kC, 1, 9), w(kC, 2, 9), w(kC, 0, 1), w(kC, 1, 2)},
             0,
             2},
        Case{"ForeignWordBeforeTheStart",
             {w(kC, 2, 9), 0x12345678u, w(kC, 0, 1)},
             LTR11_ERROR_DATA_FORMAT,
             0},
        Case{"UntaggedWordAtPositionZero", {0x00000005u, w(kC, 1, 2)}, LTR11_ERROR_DATA_FORMAT, 0},
        Case{"NoFrameStartAtAll", {w(kC, 1, 1), w(kC, 2, 2)}, 0, 0},
        Case{"ForeignWord",
             {w(kC, 0, 1), w(kC, 1, 2), 0x0000FFFFu, w(kC, 0, 1)},
             LTR11_ERROR_DATA_FORMAT,
             2},
        Case{"WrongPosition", {w(kC, 0, 1), w(kC, 2, 2)}, LTR11_ERROR_DATA_ORDER, 1},
        Case{
            "RepeatedPosition", {w(kC, 0, 1), w(kC, 1, 2), w(kC, 1, 2)}, LTR11_ERROR_DATA_ORDER, 2},
        Case{"PositionBeyondTheChannelCount",
             {w(kC, 0, 1), w(kC, 1, 2), w(kC, 2, 3), make_word(3, 0x20, 0)},
             LTR11_ERROR_DATA_ORDER,
             3},
        Case{"WrongChannelByte", {w(kC, 0, 1), make_word(1, 0x21, 2)}, LTR11_ERROR_DATA_FORMAT, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessMaths, CalibrationAndVoltsPerRange) {
    const ltr::Ltr11Config c = three_channels();
    const std::uint32_t src[3] = {w(c, 0, 1000), w(c, 1, -2000), w(c, 2, 32767)};
    double out[3];
    // Set again before each call, because convert_words writes its result count into it.
    std::int32_t size = 3;
    ASSERT_EQ(ltr::convert_words(c, src, out, size, false, false), 0);
    EXPECT_EQ(out[0], 1000.0);
    EXPECT_EQ(out[1], -2000.0);
    size = 3;
    ASSERT_EQ(ltr::convert_words(c, src, out, size, true, false), 0);
    // The offset is added before the gain is applied: (1000 + 10) * 1.5 = 1515, and (-2000 - 4) *
    // 0.5 = -1002.
    EXPECT_DOUBLE_EQ(out[0], (1000.0 + 10.0) * 1.5);
    EXPECT_DOUBLE_EQ(out[1], (-2000.0 - 4.0) * 0.5);
    EXPECT_DOUBLE_EQ(out[2], 32767.0 * 2.0); // range 3 (0.15 V) has gain 2
    size = 3;
    ASSERT_EQ(ltr::convert_words(c, src, out, size, false, true), 0);
    // Code 32767 stands for the full range, so 1000 on the 10 V range is about 0.305 V.
    EXPECT_DOUBLE_EQ(out[0], 1000.0 / 32767.0 * 10.0);
    EXPECT_DOUBLE_EQ(out[1], -2000.0 / 32767.0 * 2.5);
    EXPECT_DOUBLE_EQ(out[2], 0.15);
    size = 3;
    ASSERT_EQ(ltr::convert_words(c, src, out, size, true, true), 0);
    EXPECT_DOUBLE_EQ(out[0], 1515.0 / 32767.0 * 10.0);
    // A calibrated value may pass the range's end and is not clipped: 32767 * 2 = 65534 gives 0.30
    // V on the 0.15 V range.
    EXPECT_DOUBLE_EQ(out[2], 0.30);
}

TEST(ProcessMaths, RoundTripsWithTheCodeTheModuleWouldSend) {
    // The emulated module produces codes with code_for_volts; converting them back lands within
    // one code of the volts it meant.
    const double offset = 12.0;
    const double gain = 1.02;
    for (double volts : {-9.5, -1.0, 0.0, 0.123, 4.2, 9.99}) {
        const std::int16_t raw = wire::ltr11::code_for_volts(volts, 0, offset, gain);
        ltr::Ltr11Config c;
        c.channel_count = 1;
        c.table[0] = 0x20;
        c.calibration[0] = {offset, gain};
        const std::uint32_t src = make_word(0, 0x20, raw);
        double out = 0;
        std::int32_t size = 1;
        ASSERT_EQ(ltr::convert_words(c, &src, &out, size, true, true), 0);
        // One raw code is worth gain codes after calibration, so the tolerance is 10 / 32767 *
        // 1.02, about 0.31 mV.
        EXPECT_NEAR(out, volts, 10.0 / 32767.0 * gain) << volts;
    }
}

class ProcessApi : public ClientTest {};

TEST_F(ProcessApi, UsesTheModulesCalibrationAndChecksItsArguments) {
    ScriptServer server([](Peer& peer) {
        std::array<wire::Calibration, 4> cal{};
        // Both channels below use range 0, so this one entry, sent in the reply to the open,
        // decides the calibrated results.
        cal[0] = {-100.0, 2.0};
        if (!open_and_start(peer, cal)) {
            return;
        }
        // Keeps the connection up while the test converts; returning would destroy the Peer and
        // close its socket.
        peer.closed_by_client();
    });
    Ltr11Record m;
    LTR11_Init(&m);
    ASSERT_EQ(LTR11_Open(&m, kLoopback, server.port(), "CRATE-A", 2), LTR_OK);
    m.ChannelCount = 2;
    m.ChannelTable[0] = 0x20;
    m.ChannelTable[1] = 0x21;
    ASSERT_EQ(LTR11_SetADC(&m), LTR_OK);
    ASSERT_EQ(LTR11_Start(&m), LTR_OK);

    // Starts in the middle of a frame: the word at position 1 is skipped, so five words give four
    // values.
    const uint32_t src[5] = {make_word(1, 0x21, 5), make_word(0, 0x20, 200),
                             make_word(1, 0x21, 100), make_word(0, 0x20, -32768),
                             make_word(1, 0x21, 0)};
    double dest[5] = {};
    int32_t size = 5;
    ASSERT_EQ(LTR11_ProcessData(&m, src, dest, &size, 1, 1), LTR_OK);
    ASSERT_EQ(size, 4);
    EXPECT_DOUBLE_EQ(dest[0], (200.0 - 100.0) * 2.0 / 32767.0 * 10.0);
    EXPECT_DOUBLE_EQ(dest[1], (100.0 - 100.0) * 2.0 / 32767.0 * 10.0);
    EXPECT_DOUBLE_EQ(dest[2], (-32768.0 - 100.0) * 2.0 / 32767.0 * 10.0);

    // At most *size values, even when more words lie behind.
    size = 2;
    // The limit counts source words too: of the two words read, the first is skipped and one value
    // remains.
    ASSERT_EQ(LTR11_ProcessData(&m, src, dest, &size, 0, 0), LTR_OK);
    EXPECT_EQ(size, 1);
    size = 0;
    // With a size of zero the pointers are not needed, so null is accepted.
    EXPECT_EQ(LTR11_ProcessData(&m, nullptr, nullptr, &size, 1, 1), LTR_OK);
    EXPECT_EQ(size, 0);
    size = -1;
    EXPECT_EQ(LTR11_ProcessData(&m, src, dest, &size, 1, 1), LTR_ERROR_INVALID_ARGUMENT);
    size = 3;
    EXPECT_EQ(LTR11_ProcessData(&m, nullptr, dest, &size, 1, 1), LTR_ERROR_INVALID_ARGUMENT);
    // Reuses size from the refused call above, so it also relies on that call not having set it to
    // zero, which would make this one succeed.
    EXPECT_EQ(LTR11_ProcessData(&m, src, nullptr, &size, 1, 1), LTR_ERROR_INVALID_ARGUMENT);
    LTR11_Close(&m);
}

} // namespace

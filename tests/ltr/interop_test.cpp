// The client library against the emulator as a separate program, given on the command line
// after the test's own options: the native emulator, or on a Linux machine the Windows
// emulator under Wine (the peer reads its ready line through a pipe and its stream over TCP).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "mark_periods.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
std::vector<std::string> g_emulator; // the program and its first arguments

// Starts the emulator on an ephemeral port: its port, or 0 (with the test failed).
std::uint16_t ready_port(testsupport::Child& emu) {
    std::string line;
    // Wine may take a while to start a program on a busy machine.
    if (!emu.ReadLine(line, std::chrono::seconds(120))) {
        ADD_FAILURE() << "no ready line; standard error: " << emu.Stderr();
        return 0;
    }
    std::smatch m;
    const std::regex form(R"(listening on 127\.0\.0\.1:(\d+))");
    if (!std::regex_match(line, m, form)) {
        ADD_FAILURE() << "ready line not as scripts read it: [" << line << "]";
        return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(m[1].str()));
}

// A steady external second mark: every period between two marks is the module's rate times one
// second, exactly (3125 words at the default configuration), whatever the peer's system.
TEST(Interop, ClientMeasuresTheEmulatorProgramToExactly3125WordsBetweenMarks) {
    ASSERT_FALSE(g_emulator.empty()) << "give the emulator's command after the test's options";
    std::vector<std::string> args = g_emulator;
    for (const char* a : {"--listen", "127.0.0.1:0", "--speed", "10", "--quiet"}) {
        args.emplace_back(a);
    }
    testsupport::Child emu(args);
    const std::uint16_t port = ready_port(emu);
    ASSERT_NE(port, 0);

    Ltr021Record unit{};
    LTR021_Init(&unit);
    ASSERT_EQ(LTR021_Open(&unit, kLoopback, port, "STEADY01"), LTR_OK);
    ASSERT_EQ(LTR021_SetCrateSyncType(&unit, LTR021_SYNC_SEC_UP), LTR_OK);
    ASSERT_EQ(LTR021_Close(&unit), LTR_OK);

    Ltr11Record module{};
    LTR11_Init(&module);
    ASSERT_EQ(LTR11_Open(&module, kLoopback, port, "STEADY01", 2), LTR_OK);
    module.ChannelCount = 1;
    module.ChannelTable[0] = 0x20;
    module.Divider = 74;
    module.Prescaler = 64;
    ASSERT_EQ(LTR11_SetADC(&module), LTR_OK);
    ASSERT_EQ(LTR11_Start(&module), LTR_OK);
    std::vector<uint32_t> data(782);
    std::vector<uint32_t> marks(782);
    MarkPeriods marks_seen;
    for (int block = 0; block < 400 && marks_seen.Count() < 6; ++block) {
        const int32_t n = LTR_Recv(&module.Connection, data.data(), marks.data(), 782, 20000);
        ASSERT_GE(n, 0) << LTR_GetErrorString(n);
        marks_seen.Add(marks.data(), n);
    }
    const std::vector<int64_t>& periods = marks_seen.Periods();
    ASSERT_GE(periods.size(), 4u);
    // The first change ends a period that began with the start, not at a mark.
    const auto [lo, hi] = std::minmax_element(periods.begin() + 1, periods.end());
    EXPECT_EQ(*lo, 3125);
    EXPECT_EQ(*hi, 3125);
    EXPECT_EQ(LTR11_Stop(&module), LTR_OK);
    EXPECT_EQ(LTR11_Close(&module), LTR_OK);

    // Under Wine, SIGINT reaches the Windows program as its console's Ctrl-C event.
    emu.Signal(SIGINT);
    EXPECT_EQ(emu.Wait(std::chrono::seconds(60)), 0) << emu.Stderr();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_emulator.assign(argv + 1, argv + argc);
    return RUN_ALL_TESTS();
}

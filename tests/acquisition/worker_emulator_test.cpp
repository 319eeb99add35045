// The worker against the emulator through the real client libraries: the periods, MIN and MAX
// a scenario implies, exactly, and START/STOP cycles (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "crateemu/server.h"
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "worker_support.h"

namespace {

using worker_support::Slot;
using worker_support::StartWorker;
using worker_support::WaitForWorkerEnd;

constexpr std::uint32_t kLoopback = 0x7F000001;

// One crate with the unit and an LTR11 in slot 2; the external input pulses every 0.4 s, and
// with drop_every 3 every third pulse is missing.
std::string ScenarioJson(int dropEvery) {
    return R"({"crates": [{"serial": "EMUTEST01", "slots": {"1": "LTR021", "2": "LTR11"},
        "sync_input": {"period_s": 0.4, "duty": 0.5, "jitter_s": 0.0, "drop_every": )" +
           std::to_string(dropEvery) + "}}]}";
}

class WorkerOnEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayLock.emplace();
        DisplayText.fill("");
    }
    void TearDown() override {
        Running.store(false);
        EXPECT_TRUE(WaitForWorkerEnd());
        LTR11_Close(&Ltr11Module);
        server_.reset();
        DisplayLock.reset();
    }
    void StartServer(const std::string& json, double speed) {
        crateemu::ServerOptions options;
        options.port = 0;
        options.speed = speed;
        server_ =
            std::make_unique<crateemu::Server>(crateemu::parse_scenario(json, "test"), options);
        server_->start();
    }
    void SetSync(std::int32_t type) {
        Ltr021Record unit{};
        LTR021_Init(&unit);
        ASSERT_EQ(LTR021_Open(&unit, kLoopback, server_->port(), "EMUTEST01"), LTR_OK);
        ASSERT_EQ(LTR021_SetCrateSyncType(&unit, type), LTR_OK);
        LTR021_Close(&unit);
    }
    // As START does: open and configure the module, one channel 15 MHz / (prescaler x
    // (divider + 1)).
    void OpenModule(std::int32_t prescaler, std::int32_t divider) {
        LTR11_Init(&Ltr11Module);
        ASSERT_EQ(LTR11_Open(&Ltr11Module, kLoopback, server_->port(), "EMUTEST01", 2), LTR_OK);
        Ltr11Module.ChannelCount = 1;
        Ltr11Module.ChannelTable[0] = 0x20;
        Ltr11Module.Prescaler = prescaler;
        Ltr11Module.Divider = divider;
        ASSERT_EQ(LTR11_SetADC(&Ltr11Module), LTR_OK);
    }
    // Runs until MIN has come down to `min` and MAX up to `max` (they only ever move that
    // way, so a wrong period cannot be hidden), or until the deadline.
    void RunUntil(const std::string& min, const std::string& max) {
        StartWorker(Ltr11Module.ChannelCount, Ltr11Module.ChannelRate);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && WorkerAlive.load()) {
            if (Slot(MinSlot) == min && Slot(MaxSlot) == max) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Running.store(false);
        ASSERT_TRUE(WaitForWorkerEnd());
    }

    std::unique_ptr<crateemu::Server> server_;
};

TEST_F(WorkerOnEmulator, InternalSecondMarksGiveExactPeriods) {
    StartServer(ScenarioJson(0), 20.0);
    SetSync(LTR021_SYNC_INT_SEC);
    OpenModule(64, 74); // 3125 Hz: exactly 3125 words a second
    RunUntil("3125", "3125");
    EXPECT_EQ(Slot(MinSlot), "3125");
    EXPECT_EQ(Slot(MaxSlot), "3125");
    EXPECT_EQ(Slot(PeriodSlot), "3125");
    EXPECT_NE(Slot(0), "");
    EXPECT_EQ(Slot(StartMarkSlot), "0"); // INT. SEC. steps only the low half
    EXPECT_NE(Slot(SecMarkSlot), "0");
}

TEST_F(WorkerOnEmulator, ARateThatIsNoWholeNumberGivesPeriodsOneApart) {
    StartServer(ScenarioJson(0), 20.0);
    SetSync(LTR021_SYNC_INT_SEC);
    OpenModule(64, 73); // 15 MHz / 4736 = 3167.23 Hz
    RunUntil("3167", "3168");
    EXPECT_EQ(Slot(MinSlot), "3167");
    EXPECT_EQ(Slot(MaxSlot), "3168");
}

TEST_F(WorkerOnEmulator, MissingSyncPulsesPartMinAndMaxByOnePulsePeriod) {
    StartServer(ScenarioJson(3), 20.0);
    SetSync(LTR021_SYNC_START_UP);
    OpenModule(64, 74); // 0.4 s = 1250 words; a missing pulse doubles it
    RunUntil("1250", "2500");
    EXPECT_EQ(Slot(MinSlot), "1250");
    EXPECT_EQ(Slot(MaxSlot), "2500");
    EXPECT_EQ(Slot(SecMarkSlot), "0"); // START UP steps only the high half
}

TEST_F(WorkerOnEmulator, StartStopCyclesEndCleanlyAndPublishEachTime) {
    StartServer(ScenarioJson(0), 4.0);
    SetSync(LTR021_SYNC_INT_SEC);
    for (int cycle = 0; cycle < 4; ++cycle) {
        DisplayText.fill("");
        OpenModule(64, 74);
        StartWorker(Ltr11Module.ChannelCount, Ltr11Module.ChannelRate);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Slot(0).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Running.store(false); // STOP: wait for the worker, then close the module
        ASSERT_TRUE(WaitForWorkerEnd()) << cycle;
        EXPECT_NE(Slot(0), "") << cycle;
        EXPECT_EQ(LTR11_Close(&Ltr11Module), LTR_OK) << cycle;
    }
}

} // namespace

// The worker against the emulator through the real client libraries: the periods, MIN and MAX
// a scenario implies, exactly, and START/STOP cycles (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "crateemu/server.h"
#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "modulereceiver.h"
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

// The crate's counters run whether or not a module acquires, so a run starts on marks that are
// well past 0/0. The receive loop the worker runs takes the first word's marks as its starting
// marks: the first change reported is a real step of SEC, its period the part of a second since
// the run began, and the four other skipped periods are whole seconds.
TEST_F(WorkerOnEmulator, ARunStartsFromTheMarksOfItsFirstWord) {
    StartServer(ScenarioJson(0), 20.0);
    SetSync(LTR021_SYNC_INT_SEC);
    OpenModule(64, 74);
    std::vector<std::uint32_t> raw(BufferCapacity);
    std::vector<std::uint32_t> marks(BufferCapacity);
    std::vector<double> values(BufferCapacity);
    const ModuleBuffers buffers{raw.data(), marks.data(), values.data(), BufferCapacity};
    std::atomic<bool> running{true};

    // A first run until the crate's SEC counter has left 0, so that the run under test cannot
    // begin on marks 0/0.
    ModuleReceiver warm_up(Ltr11Module, buffers, running);
    warm_up.Run(nullptr, [&](const RunBlock& block) {
        if (block.SecMark != 0) {
            running.store(false);
        }
    });
    ASSERT_NE(warm_up.Stats().LastSecMark, 0);

    running.store(true);
    std::uint32_t first_word_mark = 0;
    bool have_first_word = false;
    std::vector<RunChange> changes;
    ModuleReceiver receiver(Ltr11Module, buffers, running);
    const ReceiveOutcome outcome = receiver.Run(
        [&](const RunChange& change) {
            changes.push_back(change);
            if (changes.size() == 7) {
                running.store(false);
            }
            return false;
        },
        [&](const RunBlock& block) {
            if (!have_first_word && block.Words > 0) {
                first_word_mark = marks[0];
                have_first_word = true;
            }
        });
    ASSERT_EQ(outcome.End, ReceiveEnd::Stopped);
    ASSERT_TRUE(have_first_word);
    ASSERT_EQ(changes.size(), 7u);
    EXPECT_NE(first_word_mark & 0xFFFFu, 0u);
    EXPECT_EQ(changes[0].StartMark, first_word_mark >> 16);
    EXPECT_EQ(changes[0].SecMark, ((first_word_mark & 0xFFFFu) + 1) & 0xFFFFu);
    EXPECT_GE(changes[0].Change.Period, 1);
    EXPECT_LE(changes[0].Change.Period, 3125);
    EXPECT_EQ(changes[0].RunWords, changes[0].Change.Period);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].Change.Period, 3125) << i;
        EXPECT_EQ(changes[i].RunWords, changes[i - 1].RunWords + 3125) << i;
        EXPECT_EQ(changes[i].Change.Counted, i >= 5) << i;
    }
    EXPECT_EQ(changes[6].Change.MinWords, 3125);
    EXPECT_EQ(changes[6].Change.MaxWords, 3125);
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

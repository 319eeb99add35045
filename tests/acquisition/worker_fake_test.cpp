// The worker against the recording fake: scripted blocks of words and marks, checked through
// DisplayText and the call log.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "fake_ltr.h"
#include "worker_support.h"

namespace {

using fake_ltr::ProcessResult;
using fake_ltr::RecvBlock;
using fake_ltr::Script;
using worker_support::Slot;
using worker_support::StartWorker;
using worker_support::WaitForWorkerEnd;

// 10 frames of 2 channels per block: every request is 20 words.
constexpr std::int32_t kChannels = 2;
// A request is rate * 250 frames, as the table in the quarter-second test shows, so 0.04 gives 10
// frames and, with two channels, 20 words.
constexpr double kRate = 0.04;

// Builds an expected channel text from its two halves, so that the tests hold whichever decimal
// separator is in use. The fraction has to be given with its six digits.
std::string Fixed(const char* whole, const char* fraction) {
    return std::string(whole) + DecimalSeparator() + fraction;
}

// Marks continuing from `mark` whose changes have the given periods; `mark` is advanced.
std::vector<std::uint32_t> Changes(std::uint32_t& mark, const std::vector<int>& periods) {
    // A period is the distance in words from one change to the next, so period p becomes p - 1
    // copies of the old mark and one new mark. From mark 0, {3, 2} gives 0, 0, 1, 1, 2 and leaves
    // `mark` at 2. Periods must be at least 1, because period - 1 is converted to an unsigned
    // size.
    std::vector<std::uint32_t> marks;
    for (const int period : periods) {
        marks.insert(marks.end(), static_cast<std::size_t>(period - 1), mark);
        marks.push_back(++mark);
    }
    return marks;
}

// One received block with a data word for every mark. With `wait` set, the receive holds the
// worker until release_recv(), which gives a test a fixed point to look at the display.
RecvBlock Block(std::vector<std::uint32_t> marks, bool wait = false) {
    RecvBlock b;
    b.data.assign(marks.size(), 0xA0000000u);
    // The size had to be read first, since the move takes the contents away from `marks`.
    b.marks = std::move(marks);
    b.wait_for_release = wait;
    return b;
}

// A receive that brings no words, just a status. Most scripts end with one, because a failed
// receive makes the worker leave its loop and stop the module.
RecvBlock Failure(std::int32_t status = LTR_ERROR_CONNECTION_LOST) {
    RecvBlock b;
    b.status = status;
    return b;
}

// The worker talks to its surroundings through globals, so the fixture puts them into a known
// state before each test and makes sure that the thread is gone afterwards.
class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        fake_ltr::reset();
        DisplayLock.emplace();
        // "old" marks a slot as untouched: a test that still finds it knows that the worker
        // published nothing there.
        DisplayText.fill("old");
        // Channel values are published from this array even when a block brings none, so leftovers
        // of an earlier test would show up on the display.
        for (double& v : SampleValues) {
            v = 0;
        }
        Ltr11Module = Ltr11Record{};
        ResetRequest.store(0);
    }
    void TearDown() override {
        // A worker a failed test left behind must not outlive the lock.
        Running.store(false);
        // Running is already false here, so a worker waking from a blocked receive finishes its
        // block and ends instead of asking for another one.
        fake_ltr::release_recv();
        // If the worker does not end in time, ASSERT returns from TearDown at this point and the
        // lock below is not destroyed under a live thread.
        ASSERT_TRUE(WaitForWorkerEnd());
        DisplayLock.reset();
    }
    // For scripts that end the run by themselves. The script is installed before the thread
    // exists, because the worker starts calling the fake at once. A failed ASSERT leaves just this
    // helper, not the calling test.
    void Run(Script script, std::int32_t channels = kChannels, double rate = kRate) {
        fake_ltr::set_script(std::move(script));
        StartWorker(channels, rate);
        ASSERT_TRUE(WaitForWorkerEnd());
    }
};

TEST_F(Worker, PublishesChannelsMarksAndPeriodAndEndsOnAFailedReceive) {
    Script s;
    // Four words of the initial marks 0/0, then a change to 1/2 at word 4.
    std::vector<std::uint32_t> marks = {0, 0, 0, 0x00010002, 0x00010002};
    s.recv.push_back(Block(marks));
    // The third value has no channel to go with it: with two channels, slot 2 must stay "old".
    s.process.push_back(ProcessResult{0, {1.5, -2.25, 9.0}, {}, {}});
    s.recv.push_back(Failure());
    Run(std::move(s));

    EXPECT_EQ(Slot(0), Fixed("1", "500000"));
    EXPECT_EQ(Slot(1), Fixed("-2", "250000"));
    EXPECT_EQ(Slot(2), "old"); // beyond ChannelCount
    EXPECT_EQ(Slot(StartMarkSlot), "1");
    EXPECT_EQ(Slot(SecMarkSlot), "2");
    EXPECT_EQ(Slot(PeriodSlot), "4");
    EXPECT_EQ(Slot(MaxSlot), "old"); // the first changes of a run are not counted
    EXPECT_EQ(Slot(MinSlot), "old");
    // The first receive brought 5 of the 20 words asked for. A short block is no failure: the 5
    // words are converted and the next request is again for 20.
    const std::vector<std::string> expected = {"LTR11_Start()", "LTR_Recv(20,10000)",
                                               "LTR11_ProcessData(5,1,1)", "LTR_Recv(20,10000)",
                                               "LTR11_Stop()"};
    EXPECT_EQ(fake_ltr::calls(), expected);
    EXPECT_FALSE(Running.load());
}

TEST_F(Worker, FailedReceiveAtOnceAnalysesAndPublishesNothing) {
    Script s;
    s.recv.push_back(Failure(LTR_ERROR_OVERFLOW));
    Run(std::move(s));
    const std::vector<std::string> expected = {"LTR11_Start", "LTR_Recv", "LTR11_Stop"};
    EXPECT_EQ(fake_ltr::call_names(), expected);
    for (int slot = 0; slot < DisplaySlotCount; ++slot) {
        EXPECT_EQ(Slot(slot), "old") << slot;
    }
    EXPECT_FALSE(Running.load());
}

// The statistics of the marks do not depend on the conversion, so PERIOD shows the last change of
// {3, 2} while the channel and mark slots stay as they were.
TEST_F(Worker, FailedConversionKeepsTheBlocksStatisticsButPublishesNoValues) {
    Script s;
    std::uint32_t mark = 0;
    s.recv.push_back(Block(Changes(mark, {3, 2})));
    s.process.push_back(ProcessResult{LTR11_ERROR_DATA_ORDER, {4.0, 4.0}, {}, {}});
    // Not reached: the expected calls hold a single LTR_Recv, so a failed conversion ends the run
    // just as a failed receive does.
    s.recv.push_back(Block({}));
    Run(std::move(s));
    const std::vector<std::string> expected = {"LTR11_Start", "LTR_Recv", "LTR11_ProcessData",
                                               "LTR11_Stop"};
    EXPECT_EQ(fake_ltr::call_names(), expected);
    EXPECT_EQ(Slot(PeriodSlot), "2");
    EXPECT_EQ(Slot(0), "old");
    EXPECT_EQ(Slot(StartMarkSlot), "old");
    EXPECT_EQ(Slot(SecMarkSlot), "old");
    EXPECT_FALSE(Running.load());
}

TEST_F(Worker, EmptyBlockStillConvertsAndRepublishesThePresentValues) {
    // Set after SetUp has zeroed the array and before the worker starts, these stand for values
    // left from earlier blocks.
    SampleValues[0] = 7.25;
    SampleValues[1] = -1;
    Script s;
    s.recv.push_back(Block({})); // the receive timed out with no word
    s.recv.push_back(Failure());
    Run(std::move(s));
    // Entry 2 follows LTR11_Start and the first LTR_Recv; its first argument is the number of
    // words received, here 0.
    EXPECT_EQ(fake_ltr::calls()[2], "LTR11_ProcessData(0,1,1)");
    EXPECT_EQ(Slot(0), Fixed("7", "250000"));
    EXPECT_EQ(Slot(1), Fixed("-1", "000000"));
    EXPECT_EQ(Slot(StartMarkSlot), "0"); // no word of the run yet: the initial marks
    EXPECT_EQ(Slot(SecMarkSlot), "0");
    EXPECT_EQ(Slot(PeriodSlot), "old");
}

TEST_F(Worker, FewerWordsThanChannelsLeaveTheOtherChannelsAtOlderValues) {
    SampleValues[1] = 3.5;
    Script s;
    s.recv.push_back(Block({0}));
    s.process.push_back(ProcessResult{0, {1.0}, {}, {}});
    s.recv.push_back(Failure());
    Run(std::move(s));
    EXPECT_EQ(Slot(0), Fixed("1", "000000"));
    EXPECT_EQ(Slot(1), Fixed("3", "500000"));
}

// The starting marks must come from the first word and not from 0/0. Otherwise that word would
// itself count as a change and the step to 3/41 would show a period of 3 instead of 4.
TEST_F(Worker, TheRunsFirstWordGivesItsStartingMarksAlsoAfterEmptyBlocks) {
    Script s;
    s.recv.push_back(Block({}));
    // The crate's counters stood at 3/40 when the module started: no change at the first word.
    s.recv.push_back(Block({0x00030028, 0x00030028, 0x00030028, 0x00030029}));
    s.recv.push_back(Failure());
    Run(std::move(s));
    EXPECT_EQ(Slot(PeriodSlot), "4"); // the first change is the step to 3/41, four words in
    EXPECT_EQ(Slot(StartMarkSlot), "3");
    EXPECT_EQ(Slot(SecMarkSlot), "41");
}

TEST_F(Worker, MarksUnchangedForBlocksCarryTheCountIntoTheNextBlock) {
    Script s;
    std::uint32_t mark = 0;
    s.recv.push_back(Block(Changes(mark, {2})));                   // change 1, period 2
    // Changes has advanced `mark` by now, so this block repeats the value the previous one ended
    // with. An older value would put a change at its first word.
    s.recv.push_back(Block(std::vector<std::uint32_t>(20, mark))); // no change
    s.recv.push_back(Block(std::vector<std::uint32_t>(20, mark)));
    s.recv.push_back(Block(Changes(mark, {5}))); // 40 + 5 words
    s.recv.push_back(Failure());
    Run(std::move(s));
    EXPECT_EQ(Slot(PeriodSlot), "45");
}

TEST_F(Worker, BothHalvesChangingAtOneWordAreOneChangeAndSuccessiveWordsGivePeriodOne) {
    Script s;
    // Six changes, three of them in both halves: only if each of those is one change is the
    // sixth one (period 3) the first counted, alone in MIN and MAX.
    s.recv.push_back(Block({0, 0x00010001, 0x00010002, 0x00020002, 0x00030003, 0x00030003,
                            0x00040003, 0x00040003, 0x00040003, 0x00050004}));
    s.recv.push_back(Failure());
    Run(std::move(s));
    EXPECT_EQ(Slot(PeriodSlot), "3");
    // The changes fall at words 2, 3, 4, 5, 7 and 10, with periods 2, 1, 1, 1, 2 and 3. If a
    // change of both halves counted twice, the five skipped ones would be used up sooner and the 2
    // at word 7 would reach MIN.
    EXPECT_EQ(Slot(MaxSlot), "3");
    EXPECT_EQ(Slot(MinSlot), "3");
    EXPECT_EQ(Slot(StartMarkSlot), "5");
    EXPECT_EQ(Slot(SecMarkSlot), "4");
}

// The five changes of period 2 are skipped, which leaves 8 and 1 as the counted ones. MIN would
// read 1 as well if the step between neighbouring words gave no period of its own, so PERIOD is
// checked too.
TEST_F(Worker, ChangesOnSuccessiveWordsAfterTheSkippedOnesGiveAPeriodOfOne) {
    Script s;
    std::uint32_t mark = 0;
    s.recv.push_back(Block(Changes(mark, {2, 2, 2, 2, 2, 8, 1}))); // 19 of 20 words
    s.recv.push_back(Failure());
    Run(std::move(s));
    EXPECT_EQ(Slot(PeriodSlot), "1");
    EXPECT_EQ(Slot(MaxSlot), "8");
    EXPECT_EQ(Slot(MinSlot), "1");
}

TEST_F(Worker, SkipsFiveChangesCountsTheRestAndTakesResetsAtChanges) {
    // A RESET before the run starts is dropped.
    ResetRequest.store(1);
    Script s;
    std::uint32_t mark = 0;
    // The blocks hold 2, 4, 1 and 1 changes, so the sixth change of the run, the first to be
    // counted, is the last one of the second block.
    s.recv.push_back(Block(Changes(mark, {2, 2})));
    s.recv.push_back(Block(Changes(mark, {3, 3, 3, 6}), true)); // RESET pending while skipping
    s.recv.push_back(Block(Changes(mark, {9}), true));          // RESET after counted changes
    s.recv.push_back(Block(Changes(mark, {8}), true));
    s.recv.push_back(Failure());
    fake_ltr::set_script(std::move(s));
    StartWorker(kChannels, kRate);

    // A worker blocked in its second receive has finished analysing and publishing the first
    // block, so the checks below see a settled display.
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000));
    EXPECT_EQ(ResetRequest.load(), 0);
    EXPECT_EQ(Slot(PeriodSlot), "2");
    EXPECT_EQ(Slot(MaxSlot), "old");
    // Stored before the release, so that the request is already pending when the worker meets the
    // first change of the held block.
    ResetRequest.store(1);
    fake_ltr::release_recv();

    // Taken at the third change, invisibly; the sixth change is the first counted one.
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000));
    EXPECT_EQ(ResetRequest.load(), 0);
    EXPECT_EQ(Slot(PeriodSlot), "6");
    EXPECT_EQ(Slot(MaxSlot), "6");
    EXPECT_EQ(Slot(MinSlot), "6");
    ResetRequest.store(1);
    fake_ltr::release_recv();

    // The change that takes the RESET is still shown with the old statistics...
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000));
    EXPECT_EQ(ResetRequest.load(), 0);
    EXPECT_EQ(Slot(PeriodSlot), "9");
    EXPECT_EQ(Slot(MaxSlot), "9");
    EXPECT_EQ(Slot(MinSlot), "6");
    fake_ltr::release_recv();

    // ...and the next counted change stands alone.
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_EQ(Slot(PeriodSlot), "8");
    EXPECT_EQ(Slot(MaxSlot), "8");
    EXPECT_EQ(Slot(MinSlot), "8");
}

TEST_F(Worker, ResetStaysPendingThroughBlocksWithoutAChange) {
    Script s;
    std::uint32_t mark = 0;
    // Five changes to skip and a counted one of 5, so that MIN and MAX are in use before the first
    // RESET.
    s.recv.push_back(Block(Changes(mark, {2, 1, 1, 1, 1, 5})));
    s.recv.push_back(Block(Changes(mark, {2}), true));
    s.recv.push_back(Block(std::vector<std::uint32_t>(20, mark), true));
    s.recv.push_back(Block(Changes(mark, {3}), true));
    s.recv.push_back(Failure());
    fake_ltr::set_script(std::move(s));
    StartWorker(kChannels, kRate);
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000));
    EXPECT_EQ(Slot(MaxSlot), "5");
    ResetRequest.store(1);
    fake_ltr::release_recv(); // taken at the change of period 2, shown with the old values
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000));
    EXPECT_EQ(ResetRequest.load(), 0);
    EXPECT_EQ(Slot(MaxSlot), "5");
    EXPECT_EQ(Slot(MinSlot), "2");
    ResetRequest.store(1);
    fake_ltr::release_recv(); // a block without a change leaves it pending
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000));
    EXPECT_EQ(ResetRequest.load(), 1);
    fake_ltr::release_recv();
    ASSERT_TRUE(WaitForWorkerEnd());
    // The change of 20 + 3 = 23 words is what finally takes the second request.
    EXPECT_EQ(ResetRequest.load(), 0);
    // The change spanning the blocks is the first of the statistics restarted before it.
    EXPECT_EQ(Slot(PeriodSlot), "23");
    EXPECT_EQ(Slot(MaxSlot), "23");
    EXPECT_EQ(Slot(MinSlot), "23");
}

TEST_F(Worker, MinShowsOneMillionWhileEveryCountedPeriodIsLonger) {
    Script s;
    std::uint32_t mark = 0;
    // These use up the five skipped changes, so the long period built next is the first one
    // counted.
    s.recv.push_back(Block(Changes(mark, {2, 1, 1, 1, 1})));
    for (int i = 0; i < 11; ++i) {
        s.recv.push_back(Block(std::vector<std::uint32_t>(100000, mark)));
    }
    s.recv.push_back(Block(Changes(mark, {7})));
    s.recv.push_back(Failure());
    // One channel at rate 400 asks for 400 * 250 = 100000 words, the size of the unchanged blocks.
    // Eleven of them and the 7 words of the last change make 1100007.
    Run(std::move(s), 1, 400.0);
    EXPECT_EQ(Slot(PeriodSlot), "1100007");
    EXPECT_EQ(Slot(MaxSlot), "1100007");
    EXPECT_EQ(Slot(MinSlot), "1000000");
}

TEST_F(Worker, AsksForAQuarterSecondOfWholeFramesWithinTheBuffers) {
    // Rate * 250 is rounded to whole frames, halves to the even number: 62.5 gives 62 and 187.5
    // gives 188. At 400 with 7 channels, 700000 words are cut to 14285 whole frames, 99995 words.
    // A negative rate still asks for one frame.
    struct Case {
        double rate;
        std::int32_t channels;
        const char* recv;
    } const cases[] = {
        {12.5, 4, "LTR_Recv(12500,10000)"},
        {0.25, 1, "LTR_Recv(62,10000)"},
        {0.75, 1, "LTR_Recv(188,10000)"},
        {0.001, 3, "LTR_Recv(3,10000)"}, // rounds to no frame: one frame
        {400.0, 7, "LTR_Recv(99995,10000)"},
        {-5.0, 2, "LTR_Recv(2,10000)"},
    };
    for (const Case& c : cases) {
        fake_ltr::reset();
        Script s;
        s.recv.push_back(Failure());
        Run(std::move(s), c.channels, c.rate);
        // Guards the index below, should the worker not have reached its first receive.
        ASSERT_GE(fake_ltr::calls().size(), 2u);
        EXPECT_EQ(fake_ltr::calls()[1], c.recv) << c.rate << " x " << c.channels;
    }
}

TEST_F(Worker, MoreThan32ChannelsShowTheFirst32AndNeverReachTheMarkSlots) {
    Script s;
    std::vector<double> values(40);
    // The values run from 100 to 139, far from the marks 5 and 6, so a channel value written into
    // a mark slot would be noticed. Slot 31 is the last channel slot and shows 131.
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<double>(i) + 100;
    }
    s.recv.push_back(Block(std::vector<std::uint32_t>(40, 0x00050006)));
    s.process.push_back(ProcessResult{0, values, {}, {}});
    s.recv.push_back(Failure());
    Run(std::move(s), 40, 0.004);
    EXPECT_EQ(Slot(31), Fixed("131", "000000"));
    EXPECT_EQ(Slot(StartMarkSlot), "5");
    EXPECT_EQ(Slot(SecMarkSlot), "6");
    EXPECT_EQ(fake_ltr::calls()[1], "LTR_Recv(40,10000)");
}

TEST_F(Worker, StopDuringAReceiveFinishesThatBlockThenStopsTheModule) {
    Script s;
    std::uint32_t mark = 0;
    s.recv.push_back(Block(Changes(mark, {4}), true));
    s.process.push_back(ProcessResult{0, {0.5, 0.25}, {}, {}});
    fake_ltr::set_script(std::move(s));
    StartWorker(kChannels, kRate);
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000));
    Running.store(false); // STOP
    // Gives a worker that wrongly ends on STOP alone the time to do so before WorkerAlive is
    // checked; the receive is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(WorkerAlive.load());
    fake_ltr::release_recv();
    ASSERT_TRUE(WaitForWorkerEnd());
    // There is no second LTR_Recv: the block in hand is converted and published, and then the
    // cleared flag ends the loop.
    const std::vector<std::string> expected = {"LTR11_Start", "LTR_Recv", "LTR11_ProcessData",
                                               "LTR11_Stop"};
    EXPECT_EQ(fake_ltr::call_names(), expected);
    EXPECT_EQ(Slot(PeriodSlot), "4");
    EXPECT_EQ(Slot(0), Fixed("0", "500000"));
}

TEST_F(Worker, NamesItsThreadAndLetsWorkerAliveFallOnlyAfterTheModuleStopped) {
    std::string name;
    bool alive_during_stop = false;
    Script s;
    s.on_ltr11_start = [&] {
        // The hook runs inside the worker's LTR11_Start call, so pthread_self() is the worker's
        // thread. The zeroed buffer leaves an empty name if the query fails.
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
    };
    // Whoever waits for WorkerAlive to fall takes the module as stopped from then on, so the flag
    // must still be up during the stop call.
    s.on_ltr11_stop = [&] { alive_during_stop = WorkerAlive.load(); };
    s.recv.push_back(Failure());
    Run(std::move(s));
    EXPECT_EQ(name, "LTR11THREAD");
    EXPECT_TRUE(alive_during_stop);
}

TEST_F(Worker, AnUnexpectedFaultStillStopsTheModuleReleasesTheLockAndEndsTheRun) {
    Script s;
    std::uint32_t mark = 0;
    s.recv.push_back(Block(Changes(mark, {2})));
    ProcessResult fault;
    // Thrown from within the conversion call, in the middle of the worker's handling of a block.
    fault.action = [] { throw std::bad_alloc(); };
    s.process.push_back(std::move(fault));
    s.recv.push_back(Block({}));
    Run(std::move(s));
    const std::vector<std::string> expected = {"LTR11_Start", "LTR_Recv", "LTR11_ProcessData",
                                               "LTR11_Stop"};
    EXPECT_EQ(fake_ltr::call_names(), expected);
    EXPECT_FALSE(Running.load());
    // Fails if the worker left its thread with the lock held. The lock is given back at once
    // because TearDown destroys it.
    ASSERT_TRUE(DisplayLock->try_lock());
    DisplayLock->unlock();
}

TEST_F(Worker, RepeatedStartStopCyclesEachRunAndEndCleanly) {
    for (int cycle = 0; cycle < 20; ++cycle) {
        fake_ltr::reset();
        // With nothing scripted, the receive waits to be released, so each cycle is ended by the
        // cleared flag and not by a failure.
        fake_ltr::edit_script([](Script& s) { s.recv_wait_when_empty = true; });
        StartWorker(kChannels, kRate);
        ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(10000)) << cycle;
        Running.store(false);
        fake_ltr::release_recv();
        ASSERT_TRUE(WaitForWorkerEnd()) << cycle;
        EXPECT_EQ(fake_ltr::call_names().back(), "LTR11_Stop");
    }
}

} // namespace

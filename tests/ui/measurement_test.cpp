// START, STOP, RESET, the sync-type change and the rate preview against the recording fake,
// with the real worker running on it.
#include <cstdlib>

#include "fake_form_fixture.h"
#include "ratesettings.h"

namespace {

using uitest::CountCalls;
using uitest::FakeFormTest;
using uitest::FindCall;
using uitest::TwoCrates;
using Calls = std::vector<std::string>;

// The slot that START uses on a newly opened window: the first LTR11 of the first crate, which
// TwoCrates puts in slot 2. Compared both as a whole log line and, through FindCall, as a prefix.
const std::string OpenEmu1Slot2 = "LTR11_Open(0x7F000001,40711,\"EMU000001\",2)";

// Rebuilds the complete log line of one configuration, since the tests compare it as a whole.
// Start mode, input and ADC mode are constants here, so a change in any of them fails every test
// that uses this helper.
std::string SetAdcLine(int channels, int divider, int prescaler, const std::string& table) {
    return "LTR11_SetADC(start=0,input=2,channels=" + std::to_string(channels) +
           ",adc=0,divider=" + std::to_string(divider) + ",prescaler=" + std::to_string(prescaler) +
           ",table=[" + table + "])";
}

// Channel i appears as the byte 0x20 + i in upper-case hex, with a space before each entry but the
// first: 3 channels give "20 21 22", and 32 channels end with "3F".
std::string ChannelTableText(int channels) {
    std::string text;
    for (int i = 0; i < channels; ++i) {
        char byte[16];
        std::snprintf(byte, sizeof byte, "%s%02X", i ? " " : "", 0x20 + i);
        text += byte;
    }
    return text;
}

class Measurement : public FakeFormTest {
protected:
    // Crate EMU000002 has no synchronisation unit.
    void OpenWithoutSyncUnit() {
        // The index is set first and the change handler then called directly, so the handler finds
        // the second crate selected. Clearing the log at the end drops the calls of the creation
        // and of the crate change, and a test's own first call is then at position 0.
        Open();
        form->ComboBox1->SetItemIndex(1);
        form->ComboBox1Change(form->ComboBox1);
        ASSERT_FALSE(SyncUnitPresent);
        fake_ltr::clear_calls();
    }
};

TEST_F(Measurement, StartWithoutSyncUnitOpensConfiguresAndStartsTheWorker) {
    OpenWithoutSyncUnit();
    StartRun();
    const Calls log = fake_ltr::calls();
    // StartRun has waited for LTR11_Start, which the worker logs, so four entries are expected.
    // The assertion also keeps begin() + 4 below from running past the end of a shorter log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Calls(log.begin(), log.begin() + 4),
              (Calls{"LTR11_Init()", "LTR11_Open(0x7F000001,40711,\"EMU000002\",3)",
                     SetAdcLine(1, 74, 64, "20"), "LTR11_Start()"}));
    // The prefix covers the whole LTR021 family: without a sync unit START must not even
    // initialise one.
    EXPECT_EQ(CountCalls(log, "LTR021"), 0);
    EXPECT_EQ(form->Edit38->Text(), "3125 Hz");
    EXPECT_TRUE(WorkerAlive.load());
    EXPECT_FALSE(form->Button1->Enabled());
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_FALSE(form->GroupBox3->Enabled());
    EXPECT_TRUE(form->Button3->Enabled());
    StopRun();
}

TEST_F(Measurement, StartWithSyncUnitSendsTheSyncTypeBeforeInit) {
    Open();
    form->RadioGroup1->SetItemIndex(5);
    // Cleared after the sync type is chosen, so that the LTR021 calls compared below come from
    // START itself and not from the selection.
    fake_ltr::clear_calls();
    StartRun();
    const Calls log = fake_ltr::calls();
    // Seven calls are compared, and LTR11_Start from the worker is the eighth. The sync unit has
    // to be closed again before the LTR11 is initialised.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(Calls(log.begin(), log.begin() + 7),
              (Calls{"LTR021_Init()", "LTR021_Open(0x7F000001,40711,\"EMU000001\")",
                     "LTR021_SetCrateSyncType(5)", "LTR021_Close()", "LTR11_Init()", OpenEmu1Slot2,
                     SetAdcLine(1, 74, 64, "20")}));
    StopRun();
}

// A refused configuration: the written members, the rate from what ChannelRate holds, no
// worker, the module left open and START usable again.
TEST_F(Measurement, ConfigurationWrittenAndRateShownWhenRefused) {
    struct Case {
        const char* channels;
        const char* divider;
        int prescalerIndex;
        // The rate per channel in kHz that the fake puts into the module. The text shows it
        // multiplied by the channel count and by 1000: 0.15625 x 20 x 1000 = 3125 Hz, and 234.375
        // x 32 x 1000 = 7500000 Hz. The 0.0 of the last case therefore gives "0 Hz".
        double channelRate;
        // What the SetADC log line must carry after START has bounded the input. Channel texts "0"
        // and "x" both end as 1 channel, and "40" ends as 32.
        int expectedChannels, expectedDivider, expectedPrescaler;
        const char* rateText;
    };
    const Case cases[] = {
        {"1", "74", 2, 3.125, 1, 74, 64, "3125 Hz"},
        {"20", "74", 2, 0.15625, 20, 74, 64, "3125 Hz"},
        {"4", "74", 2, 0.78125, 4, 74, 64, "3125 Hz"},
        {"32", "1", 0, 234.375, 32, 1, 1, "7500000 Hz"},
        // Beyond the channel limits (the field never lost the focus): bounded to 1..32.
        {"40", "6", 1, 8.370535714285714, 32, 6, 8, "267857.142857143 Hz"},
        {"0", "74", 2, 3.125, 1, 74, 64, "3125 Hz"},
        {"x", "74", 4, 0.0, 1, 74, 1024, "0 Hz"},
    };
    // One window serves every case, which works only because a refused START returns the controls
    // to idle. The checks at the end of each pass confirm that state for the next one.
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channels) + " channels");
        // Each case scripts the refusal again together with its own rate, as the rate text is
        // computed from what the fake leaves in the module even when the configuration fails.
        fake_ltr::edit_script([&](fake_ltr::Script& s) {
            s.set_adc = {LTR11_ERROR_RATE_TOO_HIGH};
            s.channel_rate = c.channelRate;
        });
        form->SpinEdit1->SetText(c.channels);
        form->SpinEdit2->SetText(c.divider);
        form->ComboBox4->SetItemIndex(c.prescalerIndex);
        fake_ltr::clear_calls();
        form->Button2Click(form->Button2);
        const Calls log = fake_ltr::calls();
        // Checking the last log entry also shows that neither LTR11_Start nor LTR11_Close followed
        // the refused configuration.
        EXPECT_EQ(log.back(), SetAdcLine(c.expectedChannels, c.expectedDivider, c.expectedPrescaler,
                                         ChannelTableText(c.expectedChannels)));
        EXPECT_EQ(form->Edit38->Text(), c.rateText);
        EXPECT_FALSE(Running.load());
        EXPECT_FALSE(WorkerAlive.load());
        EXPECT_TRUE(form->Button2->Enabled());
        EXPECT_FALSE(form->Button3->Enabled());
    }
    EXPECT_EQ(CountCalls(fake_ltr::calls(), "LTR11_Close"), 0);
}

TEST_F(Measurement, FailedOpenConfiguresNothingAndKeepsTheRateText) {
    Open();
    // A marker that differs from the 3125 Hz a successful START would show with the default
    // settings, so any rewrite of the text is noticed.
    form->Edit38->SetText("25000 Hz");
    fake_ltr::edit_script([](fake_ltr::Script& s) { s.ltr11_open = {LTR_ERROR_SLOT_BUSY}; });
    // The second entry of the slot list, which is the LTR11 in slot 7 of the first crate.
    form->ComboBox2->SetItemIndex(1);
    fake_ltr::clear_calls();
    form->Button2->Click();
    const Calls log = fake_ltr::calls();
    // The failed open is the last call, so START neither configures the module nor closes it after
    // the failure.
    EXPECT_EQ(log.back(), "LTR11_Open(0x7F000001,40711,\"EMU000001\",7)");
    EXPECT_EQ(CountCalls(log, "LTR11_SetADC"), 0);
    EXPECT_EQ(form->Edit38->Text(), "25000 Hz");
    EXPECT_EQ(SelectedCrate, 0);
    EXPECT_FALSE(Running.load());
    EXPECT_TRUE(form->Button2->Enabled());
}

// With no crate, slot or prescaler chosen from its list, START opens nothing and reads
// nothing outside the tables.
TEST_F(Measurement, StartWithoutASelectionOpensNothing) {
    struct Case {
        const char* what;
        // Takes one selection away from a freshly opened window. The other selections stay valid,
        // so each case tests a single missing choice.
        std::function<void(TForm1&)> unselect;
    };
    const Case cases[] = {
        {"no crate", [](TForm1& f) { f.ComboBox1->Items().Clear(); }},
        {"no slot", [](TForm1& f) { f.ComboBox2->Items().Clear(); }},
        {"slot list of a crate without LTR11",
         [](TForm1& f) {
             // The number of found slots is global state, not a member of the form. It is set to
             // zero before the form's own method is called to update the list.
             Ltr11SlotCount = 0;
             f.IndicateFoundedSlots();
         }},
        {"no prescaler", [](TForm1& f) { f.ComboBox4->Items().Clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        c.unselect(*form);
        form->Edit38->SetText("unchanged");
        fake_ltr::clear_calls();
        form->Button2->Click();
        EXPECT_EQ(CountCalls(fake_ltr::calls(), "LTR11_Open"), 0);
        EXPECT_EQ(form->Edit38->Text(), "unchanged");
        EXPECT_FALSE(Running.load());
        EXPECT_TRUE(form->Button2->Enabled());
        // The same order as in TearDown: the window goes first, while the globals it works with
        // still hold their values, and only then are the globals and the fake reset for the next
        // pass.
        form.reset();
        uitest::ResetToProgramStart();
        fake_ltr::reset();
    }
}

// Typing over the crate's text with the same letters leaves the crate chosen: the crate is opened
// again as for any edit of the field, and START then runs on it.
TEST_F(Measurement, RetypingTheCrateTextKeepsTheCrateForStart) {
    struct Retype {
        const char* what;
        // Selects the part of the text that the typing will replace. It runs after the field has
        // the focus, because the keys go to the focused control.
        std::function<void()> select;
        const char* typed;
    };
    const Retype cases[] = {
        {"End, Shift+Left, the last letter",
         [] {
             ft::Press(ft::Key::End);
             ft::Press(ft::Key::ShiftLeft);
         },
         "1"},
        {"Ctrl+A, the whole serial", [] { ft::Press(ft::Key::CtrlA); }, "EMU000001"},
    };
    for (const Retype& r : cases) {
        SCOPED_TRACE(r.what);
        Open();
        ShowActive();
        fake_ltr::clear_calls();
        ft::Click(*form->ComboBox1, ft::Part::Field);
        // The focus is polled rather than checked once, as the window system may deliver it some
        // time after the click.
        ASSERT_TRUE(ft::WaitUntil([this] { return ft::HasFocus(*form->ComboBox1); }));
        r.select();
        ft::Type(r.typed);
        EXPECT_EQ(ft::Text(*form->ComboBox1), "EMU000001");
        EXPECT_EQ(SelectedCrate, 0);
        // Position 0 means that reopening the crate is the first call the typing causes; the log
        // was cleared just before the click.
        EXPECT_EQ(FindCall(fake_ltr::calls(), "LTR_Open(\"EMU000001\",0)"), 0)
            << "the crate is opened again";
        // Cleared again, so that the module open found below can only come from START.
        fake_ltr::clear_calls();
        StartRun();
        EXPECT_GE(FindCall(fake_ltr::calls(), OpenEmu1Slot2), 0);
        StopRun();
        form.reset();
        uitest::ResetToProgramStart();
        fake_ltr::reset();
    }
}

// Pressing START takes the focus from a spin edit, which then clamps what was typed.
TEST_F(Measurement, StartClampsTypedValuesThroughTheFocusChange) {
    Open();
    ShowActive();
    // The refused configuration keeps START from creating a worker, so this test needs no StopRun
    // and SetADC stays the last call in the log.
    fake_ltr::edit_script([](fake_ltr::Script& s) { s.set_adc = {LTR11_ERROR_DIVIDER}; });
    ASSERT_TRUE(ft::Focus(*form->SpinEdit2));
    ft::Press(ft::Key::CtrlA);
    ft::Type("70000");
    // Moving to SpinEdit1 takes the focus from SpinEdit2, which clamps 70000 to 65537 at that
    // moment. The 40 typed next is still unclamped while its field has the focus, as the Value
    // check shows; the click on START then brings it to 32.
    ASSERT_TRUE(ft::Focus(*form->SpinEdit1));
    ft::Press(ft::Key::CtrlA);
    ft::Type("40");
    EXPECT_EQ(form->SpinEdit1->Value(), 40);
    fake_ltr::clear_calls();
    ft::Click(*form->Button2);
    EXPECT_EQ(form->SpinEdit1->Text(), "32");
    EXPECT_EQ(form->SpinEdit2->Text(), "65537");
    EXPECT_EQ(fake_ltr::calls().back(), SetAdcLine(32, 65537, 64, ChannelTableText(32)));
}

// DEVIDER holding a number too long for 32 bits is no divider: the text stays after Tab, and the
// rate preview and START take the minimum, 1, as the divider.
TEST_F(Measurement, DividerBeyond32BitsStaysAsTypedAndGivesTheMinimum) {
    Open();
    ShowActive();
    fake_ltr::edit_script([](fake_ltr::Script& s) { s.set_adc = {LTR11_ERROR_DIVIDER}; });
    ASSERT_TRUE(ft::Focus(*form->SpinEdit2));
    ft::Press(ft::Key::CtrlA);
    // A valid divider comes first, so the preview has a different rate to move away from. The long
    // number then gives 15000000 / (64 x (1 + 1)) = 117187.5 Hz, the rate for divider 1.
    ft::Type("65537");
    ft::Press(ft::Key::CtrlA);
    ft::Type("99999999999");
    EXPECT_EQ(form->Edit38->Text(), "117187.5 Hz") << "read as the minimum, 1";
    ft::Press(ft::Key::Tab);
    EXPECT_FALSE(ft::HasFocus(*form->SpinEdit2)) << "Tab left the field";
    EXPECT_EQ(form->SpinEdit2->Text(), "99999999999");
    EXPECT_EQ(form->Edit38->Text(), "117187.5 Hz");
    // The preview writes the divider into the global module description as well, so it already
    // holds 1 before START is pressed.
    EXPECT_EQ(Ltr11Module.Divider, 1);
    fake_ltr::clear_calls();
    ft::Click(*form->Button2);
    EXPECT_EQ(form->SpinEdit2->Text(), "99999999999");
    EXPECT_EQ(fake_ltr::calls().back(), SetAdcLine(1, 1, 64, "20"));
}

// START disables itself: the focus goes to no other control, so the operator's next digit does
// not replace INTERNAL DELAY and re-apply the sync type during the run. Tab moves on to STOP.
TEST_F(Measurement, StartLeavesTheFocusWithTheWindow) {
    Open();
    ShowActive();
    ft::Click(*form->Button2);
    ASSERT_TRUE(Running.load());
    ASSERT_TRUE(fake_ltr::wait_for_call("LTR11_Start", 5000));
    EXPECT_FALSE(form->Button2->Enabled());
    // Checks the native widget too, as the form's Enabled property alone would not show that the
    // operator really cannot use the button.
    EXPECT_FALSE(ft::NativeUsable(*form->Button2));
    EXPECT_EQ(ft::FocusedControl(), nullptr);
    fake_ltr::clear_calls();
    ft::Type("5");
    EXPECT_EQ(form->SpinEdit3->Text(), "1000000");
    // Only the sync-type calls are counted, because the running worker may add its own entries to
    // the log after it was cleared.
    EXPECT_EQ(CountCalls(fake_ltr::calls(), "LTR021_SetCrateSyncType"), 0);
    ft::Press(ft::Key::Tab);
    EXPECT_EQ(ft::FocusedControl(), form->Button3);
    StopRun();
}

TEST_F(Measurement, StopWaitsForTheWorkerInItsReceiveThenCloses) {
    Open();
    StartRun();
    // Makes sure STOP arrives while the worker is inside a receive. Without this wait the worker
    // could notice the cleared flag between two receives and the case would not be tested.
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(5000));
    StopRun();
    EXPECT_FALSE(WorkerAlive.load());
    EXPECT_FALSE(Running.load());
    // Read after StopRun has returned and the worker is finished, so no further entry can be added
    // while the positions are compared.
    const Calls log = fake_ltr::calls();
    // Turns a distance from the end into a position from the start: with 10 entries and the last
    // receive 3 places before the final one, 10 - 1 - 3 = 6. A log without a receive would give
    // -1.
    const int lastRecv = static_cast<int>(log.size()) - 1 -
                         static_cast<int>(std::distance(
                             log.rbegin(), std::find_if(log.rbegin(), log.rend(), [](auto& l) {
                                 return l.rfind("LTR_Recv", 0) == 0;
                             })));
    const int stop = FindCall(log, "LTR11_Stop");
    const int close = FindCall(log, "LTR11_Close");
    ASSERT_GE(stop, 0);
    // The receive in progress is converted, the module stopped, and only then closed.
    EXPECT_LT(lastRecv, stop);
    // The search starts at the last receive, so a conversion belonging to an earlier block does
    // not satisfy it.
    EXPECT_GE(FindCall(log, "LTR11_ProcessData", lastRecv), 0);
    EXPECT_LT(stop, close);
    EXPECT_EQ(close, static_cast<int>(log.size()) - 1);
    EXPECT_TRUE(form->Button2->Enabled());
    EXPECT_FALSE(form->Button3->Enabled());
    EXPECT_TRUE(form->Button1->Enabled());
}

TEST_F(Measurement, RunEndedByItselfKeepsTheControlsUntilStop) {
    fake_ltr::Script script = TwoCrates();
    // A receive that reports a lost connection, which makes the worker end its run without STOP.
    // The test releases it only after seeing the worker blocked in it.
    script.recv = {fake_ltr::RecvBlock{LTR_ERROR_CONNECTION_LOST, {}, {}, true}};
    Open(script);
    form->Button2->Click();
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(5000));
    fake_ltr::release_recv();
    ASSERT_TRUE(uitest::WaitUntil([] { return !WorkerAlive.load(); }));
    EXPECT_FALSE(Running.load());
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_TRUE(form->Button3->Enabled());
    // Cleared only once WorkerAlive is false, so the calls of the ending worker cannot land in the
    // log. STOP then has to close the module and do nothing else.
    fake_ltr::clear_calls();
    form->Button3->Click();
    EXPECT_EQ(fake_ltr::calls(), (Calls{"LTR11_Close()"}));
    EXPECT_TRUE(form->Button2->Enabled());
    EXPECT_FALSE(form->Button3->Enabled());
}

// START pressed while a worker that ended its run is still stopping the module: the module is
// not touched before that worker is done, and no second worker starts beside it.
TEST_F(Measurement, StartWaitsForAWorkerStillStopping) {
    Open();
    // The test plays the ending worker itself: it raises the flag by hand and a helper thread
    // lowers it. The 300 ms delay lets START be pressed, and the log be cleared, before the helper
    // stops the module.
    WorkerAlive.store(true);
    std::thread finishing([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        LTR11_Stop(&Ltr11Module); // what the finishing worker does last
        // The flag is lowered after the stop call and with release order, so a thread that reads
        // it with acquire order also sees what was done to the module before.
        WorkerAlive.store(false, std::memory_order_release);
    });
    fake_ltr::clear_calls();
    form->Button2->Click();
    finishing.join();
    ASSERT_TRUE(fake_ltr::wait_for_call("LTR11_Start", 5000));
    const Calls log = fake_ltr::calls();
    EXPECT_EQ(log[0], "LTR11_Stop()");
    // FindCall returns -1 for a missing call, so a position above 0 shows both that the call was
    // made and that it came after LTR11_Stop.
    EXPECT_GT(FindCall(log, "LTR021_Init"), 0);
    EXPECT_GT(FindCall(log, "LTR11_Init"), 0);
    EXPECT_EQ(CountCalls(log, "LTR11_Start"), 1);
    EXPECT_TRUE(Running.load());
    StopRun();
}

TEST_F(Measurement, RefusedWorkerStartReturnsToIdleWithTheModuleOpen) {
    Open();
    // Affects the next thread start only. Opening and configuring the module still succeed, which
    // is why the rate text and the channel count below are those of a normal START.
    TThread::FailNextStartForTesting();
    form->Button2->Click();
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_FALSE(errors.messages[0].empty());
    EXPECT_FALSE(Running.load());
    EXPECT_FALSE(WorkerAlive.load());
    EXPECT_EQ(form->Edit38->Text(), "3125 Hz");
    EXPECT_TRUE(form->Button2->Enabled());
    EXPECT_FALSE(form->Button3->Enabled());
    const Calls log = fake_ltr::calls();
    EXPECT_EQ(CountCalls(log, "LTR11_Close"), 0);
    // LTR11_Start is the worker's call, so it must be absent when no worker came to life.
    EXPECT_EQ(CountCalls(log, "LTR11_Start"), 0);
    EXPECT_EQ(Ltr11Module.ChannelCount, 1);
}

TEST_F(Measurement, ResetRequestsOnceAndIsDroppedByTheNextStart) {
    Open();
    form->Button4->Click();
    form->Button4->Click();
    // The request is a flag and not a counter: two presses leave 1. RESET makes no library call of
    // its own.
    EXPECT_EQ(ResetRequest.load(), 1);
    EXPECT_EQ(fake_ltr::calls().size(), 5u); // the creation search only
    StartRun();
    ASSERT_TRUE(uitest::WaitUntil([] { return ResetRequest.load() == 0; }));
    StopRun();
}

TEST_F(Measurement, SyncTypeChoiceWithTheUnitByMouseAndKeys) {
    Open();
    ShowActive();
    fake_ltr::clear_calls();
    ft::Click(*form->RadioGroup1, ft::Part::Item, 3);
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 3);
    EXPECT_EQ(fake_ltr::calls(),
              (Calls{"LTR021_Init()", "LTR021_Open(0x7F000001,40711,\"EMU000001\")",
                     "LTR021_SetCrateSyncType(3)", "LTR021_Close()"}));
    fake_ltr::clear_calls();
    // Clicking the entry that is already chosen is no change, so nothing is sent. The Right key
    // afterwards moves the choice from 3 to 4 and sends the new type.
    ft::Click(*form->RadioGroup1, ft::Part::Item, 3);
    EXPECT_EQ(fake_ltr::calls(), Calls{});
    ft::Press(ft::Key::Right);
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 4);
    EXPECT_EQ(fake_ltr::calls(),
              (Calls{"LTR021_Init()", "LTR021_Open(0x7F000001,40711,\"EMU000001\")",
                     "LTR021_SetCrateSyncType(4)", "LTR021_Close()"}));
}

TEST_F(Measurement, WithoutTheUnitTheChoiceIsDisabledAndDelayEditsOnlyRefreshTheControls) {
    OpenWithoutSyncUnit();
    ShowActive();
    ft::Click(*form->RadioGroup1, ft::Part::Item, 2);
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    ASSERT_TRUE(ft::Focus(*form->SpinEdit3));
    // A run that ended by itself: the delay edit's ShowFormState brings START back.
    Running.store(false);
    // Sets by hand the button states that a run ended by itself leaves behind: START disabled and
    // STOP enabled while Running is false.
    form->Button2->SetEnabled(false);
    form->Button3->SetEnabled(true);
    ft::Type("7");
    EXPECT_TRUE(form->Button2->Enabled());
    EXPECT_FALSE(form->Button3->Enabled());
    // The log was last cleared in OpenWithoutSyncUnit, so this covers the click on the disabled
    // group as well as the delay edit.
    EXPECT_EQ(fake_ltr::calls(), Calls{});
}

TEST_F(Measurement, EveryDelayKeystrokeAppliesTheSyncTypeAlsoDuringARun) {
    Open();
    ShowActive();
    form->RadioGroup1->SetItemIndex(6);
    StartRun();
    ASSERT_TRUE(form->SpinEdit3->Usable());
    fake_ltr::clear_calls();
    ASSERT_TRUE(ft::Focus(*form->SpinEdit3));
    // With the caret at the end, typing 12 turns 1000000 into 100000012, and the arrow adds 1.
    // That makes three changes, two keys and one arrow, and so three complete open, set and close
    // sequences.
    ft::Press(ft::Key::End);
    ft::Type("12");
    ft::Click(*form->SpinEdit3, ft::Part::UpArrow);
    EXPECT_EQ(form->SpinEdit3->Text(), "100000013");
    // The worker logs its own calls in between, so the entries are counted by prefix and not
    // compared as a list.
    const Calls log = fake_ltr::calls();
    EXPECT_EQ(CountCalls(log, "LTR021_SetCrateSyncType(6)"), 3);
    EXPECT_EQ(CountCalls(log, "LTR021_Close"), 3);
    EXPECT_TRUE(Running.load());
    EXPECT_FALSE(form->Button2->Enabled());
    StopRun();
}

TEST_F(Measurement, ClosingTheWindowDuringARunEndsTheRunBeforeTheLockGoes) {
    Open();
    ShowActive();
    StartRun();
    ASSERT_TRUE(fake_ltr::wait_until_recv_blocked(5000));
    // Close waits for the worker on this thread, so another thread has to release the pending
    // receive once Running is cleared. StopRun does not fit here, as it would press STOP.
    std::thread releaser([] {
        WaitUntilCleared();
        fake_ltr::release_recv();
    });
    form->Close();
    releaser.join();
    EXPECT_FALSE(DisplayLock.has_value());
    EXPECT_FALSE(WorkerAlive.load());
    const Calls log = fake_ltr::calls();
    EXPECT_LT(FindCall(log, "LTR11_Stop"), FindCall(log, "LTR11_Close"));
    form->Timer1Timer(form->Timer1); // a late tick finds no lock and does nothing
}

// The rate preview: what Edit38 shows for a prescaler entry and a divider text.
TEST_F(Measurement, RatePreviewTable) {
    struct Case {
        int prescalerIndex;
        const char* divider;
        const char* text;
    };
    // The rates follow 15000000 / (prescaler x (divider + 1)). Entry 4 with 65537 gives 15000000 /
    // (1024 x 65538) = 0.2235... Hz. Empty and non-numeric texts count as divider 1, whereas 0 and
    // negative numbers are used as they are: -5 gives 64 x -4 = -256 and so a negative rate.
    const Case cases[] = {
        {2, "74", "3125 Hz"},
        {1, "74", "25000 Hz"},
        {0, "1", "7500000 Hz"},
        {4, "65537", "0.223510596905612 Hz"},
        {1, "6", "267857.142857143 Hz"},
        {2, "", "117187.5 Hz"},
        {2, "0", "234375 Hz"},
        {2, "-5", "-58593.75 Hz"},
        {2, "abc", "117187.5 Hz"},
        {3, "-2", "-58593.75 Hz"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prescalerIndex) + " / " + c.divider);
        form->ComboBox4->SetItemIndex(c.prescalerIndex);
        form->SpinEdit2->SetText(c.divider);
        // The change event is dispatched by hand after the text is set from code, so the preview
        // runs at a known point with both controls already at their new values.
        DispatchEvent(form->SpinEdit2->OnChange, form->SpinEdit2);
        EXPECT_EQ(form->Edit38->Text(), c.text);
        EXPECT_EQ(Ltr11Module.Prescaler,
                  PrescalerTable[static_cast<std::size_t>(c.prescalerIndex)]);
    }
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_EQ(fake_ltr::calls().size(), 5u); // the creation search only
}

TEST_F(Measurement, ZeroDivisorReachesTheErrorBoxAndKeepsTheRateText) {
    struct Case {
        int prescalerIndex;
        const char* divider;
    };
    // -1 gives divisor 0; 1024 x 4194304 wraps to 0 in 32 bits.
    for (const Case c : {Case{2, "-1"}, Case{4, "4194303"}}) {
        SCOPED_TRACE(c.divider);
        Open();
        form->Edit38->SetText("3125 Hz");
        form->ComboBox4->SetItemIndex(c.prescalerIndex);
        form->SpinEdit2->SetText(c.divider);
        // The recorder belongs to the test and outlives each window, so messages from the previous
        // pass have to be removed before the exact comparison.
        errors.messages.clear();
        DispatchEvent(form->SpinEdit2->OnChange, form->SpinEdit2);
        EXPECT_EQ(errors.messages, (Calls{"Floating point division by zero."}));
        EXPECT_EQ(form->Edit38->Text(), "3125 Hz");
        // The divider and prescaler are stored before the division fails, so the module keeps the
        // new values although the rate text stays at the old one.
        EXPECT_EQ(Ltr11Module.Divider, std::atoi(c.divider));
        EXPECT_EQ(Ltr11Module.Prescaler, c.prescalerIndex == 2 ? 64 : 1024);
        form.reset();
        uitest::ResetToProgramStart();
    }
}

TEST_F(Measurement, PreviewFollowsOperatorChangesOfBothControls) {
    Open();
    ShowActive();
    ASSERT_TRUE(ft::Focus(*form->SpinEdit2));
    ft::Press(ft::Key::End);
    // Removes the 4 of 74. Divider 7 gives 15000000 / (64 x 8) = 29296.875 Hz, and typing the 4
    // again brings back 3125 Hz.
    ft::Press(ft::Key::Backspace);
    EXPECT_EQ(form->Edit38->Text(), "29296.875 Hz"); // divider 7
    ft::Type("4");
    EXPECT_EQ(form->Edit38->Text(), "3125 Hz");
    EXPECT_EQ(ft::Text(*form->Edit38), "3125 Hz") << "the box shows the rate";
    ASSERT_TRUE(ft::Focus(*form->ComboBox4));
    // Moves from prescaler 64 to 8 with the divider still 74: 15000000 / (8 x 75) = 25000 Hz.
    ft::Press(ft::Key::Up);
    EXPECT_EQ(form->ComboBox4->ItemIndex(), 1);
    EXPECT_EQ(form->Edit38->Text(), "25000 Hz");
    // A prescaler text that names no entry gives no rate.
    ft::Press(ft::Key::CtrlA);
    ft::Type("5");
    EXPECT_EQ(form->ComboBox4->ItemIndex(), -1);
    EXPECT_EQ(form->Edit38->Text(), "25000 Hz");
    EXPECT_TRUE(errors.messages.empty());
}

// The separator the regional settings of this run give, as UTF-8: the table in CMakeLists.txt
// runs these tests again under other locales, the separator named by its code point in hex.
std::string ExpectedSeparator() {
    const char* code = std::getenv("SYNCTEST_EXPECT_SEPARATOR");
    if (code == nullptr) {
        return ".";
    }
    const auto point = static_cast<uint32_t>(std::strtoul(code, nullptr, 16));
    // UTF-8 of a code point below U+10000, which every separator is.
    std::string text;
    // One byte below 0x80, so code 2C gives a comma. Code 66B takes the two-byte branch and gives
    // D9 AB; code 202F takes the three-byte branch and gives E2 80 AF.
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
    return text;
}

TEST_F(Measurement, PreviewUsesTheRegionalSeparator) {
    // Checked first and fatally, so a run whose locale did not take effect stops here and does not
    // fail later on the rate text.
    ASSERT_EQ(DecimalSeparator(), ExpectedSeparator());
    Open();
    form->ComboBox4->SetItemIndex(1);
    form->SpinEdit2->SetText("6");
    DispatchEvent(form->SpinEdit2->OnChange, form->SpinEdit2);
    EXPECT_EQ(form->Edit38->Text(), "267857" + ExpectedSeparator() + "142857143 Hz");
}

TEST_F(Measurement, ChannelTextsUseTheRegionalSeparator) {
    fake_ltr::Script script = TwoCrates();
    // One block with a single data word and one mark value. The mark is shown in two halves:
    // 0x00010002 gives 1 in Edit33 and 2 in Edit34. Once this block is used up, further receives
    // wait, so the values stay put while they are checked.
    script.recv = {fake_ltr::RecvBlock{0, {0x11}, {0x00010002}, false}};
    script.process = {fake_ltr::ProcessResult{0, {-1.25}, std::nullopt, {}}};
    Open(std::move(script));
    StartRun();
    ASSERT_TRUE(uitest::WaitUntil([] {
        // The worker fills DisplayText under the same lock, so the test has to hold it for reading
        // too. The polling ends when the first channel has a text.
        const std::lock_guard guard(*DisplayLock);
        return !DisplayText[0].empty();
    }));
    // The tick is run directly, so the texts are copied to the edits now and the test need not
    // wait for the timer. The value -1.25 is shown with six decimals.
    form->Timer1Timer(form->Timer1);
    EXPECT_EQ(form->Edit1->Text(), "-1" + ExpectedSeparator() + "250000");
    EXPECT_EQ(form->Edit33->Text(), "1");
    EXPECT_EQ(form->Edit34->Text(), "2");
    StopRun();
}

} // namespace

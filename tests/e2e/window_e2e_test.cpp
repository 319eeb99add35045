// The whole window offscreen, on the real client libraries, against the emulator running
// in-process on an ephemeral port, driven with real mouse and key events.
#include <regex>

#include "crateemu/server.h"
#include "forms/testing/driver.h"
#include "ltrclient.h"
#include "window_fixture.h"

namespace {

namespace ft = formstest;

using Texts = std::vector<std::string>;
using uitest::Entries;
using uitest::WaitUntil;

class EmulatedCrates : public ::testing::Test {
protected:
    void SetUp() override { uitest::ResetToProgramStart(); }

    // The order matters: the run is ended before its handles are closed, the handles are closed
    // while the server still exists, and the form goes before the server. The last line restores
    // the library's default address, so that later code does not reach for a port that is no
    // longer served.
    void TearDown() override {
        uitest::EndAnyRun([] {});
        LTR11_Close(&Ltr11Module);
        LTR_Close(&CrateConnection);
        form.reset();
        server.reset();
        uitest::ResetToProgramStart();
        LtrClientSetDefaultServer(LTR_DEFAULT_SERVER_ADDRESS, LTR_DEFAULT_SERVER_PORT);
    }

    // `speed` runs the crates' clocks faster than real time; marks stay at exact sample
    // positions, so the counts do not change with it.
    void Serve(crateemu::Scenario scenario, double speed = 1.0) {
        crateemu::ServerOptions options;
        // Port 0 lets the system pick a free one, so the real number is known only after start().
        options.port = 0;
        options.speed = speed;
        server = std::make_unique<crateemu::Server>(std::move(scenario), options);
        server->start();
        LtrClientSetDefaultServer(0x7F000001, server->port());
    }

    void OpenWindow() {
        form = std::make_unique<TForm1>();
        form->DoCreate();
        ASSERT_TRUE(ft::ShowActive(*form));
    }

    void Click(TButton* button) { ft::Click(*button); }
    // The operator moves through the crate list with the arrow keys.
    void StepCrate(ft::Key key) {
        if (!ft::HasFocus(*form->ComboBox1)) {
            ASSERT_TRUE(ft::Focus(*form->ComboBox1));
        }
        ft::Press(key);
    }

    // RadioGroup1 is left out on purpose: when idle it is enabled or not depending on the chosen
    // crate, so tests check it themselves.
    void ExpectIdle() {
        EXPECT_TRUE(form->Button1->Enabled());
        EXPECT_TRUE(form->ComboBox1->Enabled());
        EXPECT_TRUE(form->GroupBox3->Enabled());
        EXPECT_TRUE(form->Button2->Enabled());
        EXPECT_FALSE(form->Button3->Enabled());
    }

    // Members are destroyed in reverse order, the form before the server and the recorder last,
    // which agrees with TearDown.
    uitest::ErrorBoxRecorder errors;
    std::unique_ptr<crateemu::Server> server;
    std::unique_ptr<TForm1> form;
};

TEST_F(EmulatedCrates, DefaultScenarioShowsCratesSlotsAndTheSyncChoice) {
    Serve(crateemu::default_scenario());
    OpenWindow();
    EXPECT_EQ(Entries(form->ComboBox1->Items()), (Texts{"EMU000001", "EMU000002"}));
    EXPECT_EQ(form->ComboBox1->Text(), "EMU000001");
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Texts{"2", "7"}));
    EXPECT_EQ(form->ComboBox2->Text(), "2");
    EXPECT_TRUE(form->RadioGroup1->Enabled());
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    ExpectIdle();

    // The operator picks the second crate: one LTR11 in slot 3, no synchronisation unit.
    StepCrate(ft::Key::Down);
    EXPECT_EQ(form->ComboBox1->Text(), "EMU000002");
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Texts{"3"}));
    EXPECT_FALSE(form->RadioGroup1->Enabled());

    // Back to the first: its sync type is set to the choice on the way.
    form->RadioGroup1->SetItemIndex(5);
    StepCrate(ft::Key::Up);
    EXPECT_TRUE(form->RadioGroup1->Enabled());
    EXPECT_EQ(server->sync_type("EMU000001"), 5);
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(EmulatedCrates, DiscoveryFaultsShowAsListsAndADisabledSyncChoice) {
    Serve(crateemu::parse_scenario(R"({
        "crates": [
          { "serial": "FAULTY0001", "slots": { "1": "LTR021", "2": "LTR11" },
            "faults": { "module_list_fails": true } },
          { "serial": "CLOSED0002", "slots": { "1": "LTR021", "4": "LTR11" },
            "faults": { "open_fails": true } },
          { "serial": "GOOD000003", "slots": { "1": "LTR021", "5": "LTR11", "9": "LTR11" } }
        ] })",
                                   "discovery-faults"));
    OpenWindow();
    EXPECT_EQ(Entries(form->ComboBox1->Items()), (Texts{"FAULTY0001", "CLOSED0002", "GOOD000003"}));
    // The module list failed: no slots, sync choice disabled.
    EXPECT_EQ(form->ComboBox2->Items().Count(), 0);
    EXPECT_FALSE(form->RadioGroup1->Enabled());

    StepCrate(ft::Key::Down);
    EXPECT_EQ(form->ComboBox1->Text(), "CLOSED0002");
    EXPECT_EQ(form->ComboBox2->Items().Count(), 0);
    EXPECT_FALSE(form->RadioGroup1->Enabled());

    form->RadioGroup1->SetItemIndex(3);
    StepCrate(ft::Key::Down);
    EXPECT_EQ(form->ComboBox1->Text(), "GOOD000003");
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Texts{"5", "9"}));
    EXPECT_TRUE(form->RadioGroup1->Enabled());
    EXPECT_EQ(server->sync_type("GOOD000003"), 3);
    ExpectIdle();
}

TEST_F(EmulatedCrates, NoServerAtAll) {
    {
        Serve(crateemu::default_scenario());
        server.reset(); // its port is free now, and nobody listens there
    }
    OpenWindow();
    EXPECT_EQ(form->ComboBox1->Items().Count(), 0);
    EXPECT_EQ(form->ComboBox1->Text(), "");
    EXPECT_EQ(form->ComboBox2->Items().Count(), 0);
    EXPECT_FALSE(form->RadioGroup1->Enabled());
    ExpectIdle();
    // START with no crate must start nothing; Edit38 shows 0 where a run shows its rate.
    Click(form->Button2);
    EXPECT_FALSE(Running.load());
    EXPECT_EQ(form->Edit38->Text(), "0");
    // Still nobody listens, so the list must stay empty and the controls idle, without an error
    // box.
    Click(form->Button1);
    EXPECT_EQ(form->ComboBox1->Items().Count(), 0);
    ExpectIdle();
    EXPECT_TRUE(errors.messages.empty());
}

// The whole text must match: "-0.012345" does, while "" and "1.5" do not. A wait on it therefore
// ends only when a formatted value is on show.
bool IsChannelText(const std::string& text) {
    static const std::regex form(R"(-?[0-9]+\.[0-9]{6})");
    return std::regex_match(text, form);
}

TEST_F(EmulatedCrates, RunWithInternalSecondMarksSettlesAt3125WordsPerMark) {
    Serve(crateemu::default_scenario(), 4.0);
    OpenWindow();
    ft::Click(*form->RadioGroup1, ft::Part::Item, 6);
    EXPECT_EQ(server->sync_type("EMU000001"), 6);

    Click(form->Button2);
    ASSERT_TRUE(Running.load());
    EXPECT_EQ(form->Edit38->Text(), "3125 Hz");
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_TRUE(form->Button3->Enabled());
    ASSERT_TRUE(WaitUntil([&] {
        return IsChannelText(form->Edit1->Text()) && !form->Edit33->Text().empty() &&
               !form->Edit34->Text().empty();
    }));
    EXPECT_EQ(form->Edit2->Text(), ""); // one channel

    // The first five changes are not counted; from the sixth on, MIN and MAX show.
    ASSERT_TRUE(WaitUntil([&] { return !form->Edit36->Text().empty(); }, 20000));
    EXPECT_EQ(form->Edit35->Text(), "3125");
    EXPECT_EQ(form->Edit36->Text(), "3125");
    EXPECT_EQ(form->Edit37->Text(), "3125");

    Click(form->Button3);
    EXPECT_FALSE(WorkerAlive.load());
    ExpectIdle();
    // Nothing changes any more once the last block of the run has been shown.
    form->Timer1Timer(form->Timer1);
    const std::string sec = form->Edit34->Text();
    ft::ProcessFor(1200);
    EXPECT_EQ(form->Edit34->Text(), sec);

    // The module was closed, so the slot opens again for the next run.
    Click(form->Button2);
    EXPECT_TRUE(Running.load());
    ASSERT_TRUE(WaitUntil([&] { return form->Edit34->Text() != sec; }));
    Click(form->Button3);
    ExpectIdle();
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(EmulatedCrates, MissingSyncPulsesPartMinAndMax) {
    Serve(crateemu::parse_scenario(R"({
        "crates": [
          { "serial": "EMU000001", "slots": { "1": "LTR021", "2": "LTR11" },
            "sync_input": { "period_s": 1.0, "duty": 0.5, "jitter_s": 0.0, "drop_every": 3 } }
        ] })",
                                   "missing-pulses"),
          4.0);
    OpenWindow();
    ft::Click(*form->RadioGroup1, ft::Part::Item, 3); // SEC. UP
    Click(form->Button2);
    ASSERT_TRUE(Running.load());
    ASSERT_TRUE(WaitUntil(
        [&] { return form->Edit37->Text() == "3125" && form->Edit36->Text() == "6250"; }, 30000))
        << "MIN " << form->Edit37->Text() << " MAX " << form->Edit36->Text();
    Click(form->Button3);
    ExpectIdle();
}

TEST_F(EmulatedCrates, DroppedConnectionEndsTheRunAndStopBringsBackIdle) {
    Serve(crateemu::default_scenario());
    OpenWindow();
    Click(form->Button2);
    ASSERT_TRUE(Running.load());
    ASSERT_TRUE(WaitUntil([&] { return IsChannelText(form->Edit1->Text()); }));
    server->drop_data_connections();
    // The worker has to notice the loss and end by itself; nobody has pressed STOP yet.
    ASSERT_TRUE(WaitUntil([] { return !WorkerAlive.load(); }, 15000));
    EXPECT_FALSE(Running.load());
    // The controls keep the running state until a handler recomputes them.
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_TRUE(form->Button3->Enabled());
    Click(form->Button3);
    ExpectIdle();
    // A fresh START opens the module again.
    Click(form->Button2);
    EXPECT_TRUE(Running.load());
    Click(form->Button3);
    ExpectIdle();
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(EmulatedCrates, ClosingTheWindowDuringARun) {
    Serve(crateemu::default_scenario());
    OpenWindow();
    Click(form->Button2);
    ASSERT_TRUE(WaitUntil([&] { return IsChannelText(form->Edit1->Text()); }));
    form->Close();
    EXPECT_FALSE(WorkerAlive.load());
    EXPECT_FALSE(DisplayLock.has_value());
    EXPECT_FALSE(ft::Visible(*form));
}

} // namespace

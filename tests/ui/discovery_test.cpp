// The window's search and crate-change sequences, their failure rows, the enabling rule and the
// refresh, against the recording fake of the client libraries.
#include "fake_form_fixture.h"

namespace {

using uitest::Entries;
using uitest::FakeFormTest;
using uitest::TwoCrates;
using Calls = std::vector<std::string>;

// Drives the form through searches, crate changes and refreshes, and compares the library calls it
// makes, as text and in order, with the expected list. A test opens the form on a script of
// crates, modules and error codes, changes the script where a later step has to fail, clears the
// recorded calls and then acts, so the comparison covers that action alone. The controls and the
// program's shared variables, such as SelectedCrate and SyncUnitPresent, are checked next to the
// calls, because a failed step may leave them describing an earlier crate.
const Calls SearchOfEmu1 = {"LTR_Init()", "LTR_Open(\"\",0)", "LTR_GetCrates()",
                            "LTR_Open(\"EMU000001\",0)", "LTR_GetCrateModules(\"EMU000001\")"};

// The type is the index chosen in RadioGroup1: index 4 is expected as LTR021_SetCrateSyncType(4).
// The list is the same when the unit's open fails, since the later calls are still made.
const Calls SyncTypeTo(const std::string& serial, int type) {
    return {"LTR021_Init()", "LTR021_Open(0x7F000001,40711,\"" + serial + "\")",
            "LTR021_SetCrateSyncType(" + std::to_string(type) + ")", "LTR021_Close()"};
}

// Takes the first list by value, so a shared constant passed to it stays unchanged.
Calls Concat(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The state while nothing runs. RadioGroup1 is left out because it depends on the sync unit and
// not on the run, so the tests check it themselves.
void ExpectIdleControls(TForm1& f) {
    EXPECT_TRUE(f.Button1->Enabled());
    EXPECT_TRUE(f.ComboBox1->Enabled());
    EXPECT_TRUE(f.ComboBox2->Enabled());
    EXPECT_TRUE(f.GroupBox3->Enabled());
    EXPECT_TRUE(f.Button2->Enabled());
    EXPECT_FALSE(f.Button3->Enabled());
}

using Discovery = FakeFormTest;

// SearchOfEmu1 holds no LTR021 call, so the comparison also proves that creation sends no sync
// type, although the choice is already enabled.
TEST_F(Discovery, CreationSearchesListsAndEnablesWithoutSettingTheSyncType) {
    Open();
    EXPECT_EQ(fake_ltr::calls(), SearchOfEmu1);
    EXPECT_EQ(Entries(form->ComboBox1->Items()), (Calls{"EMU000001", "EMU000002"}));
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(form->ComboBox1->Text(), "EMU000001");
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"2", "7"}));
    EXPECT_EQ(form->ComboBox2->ItemIndex(), 0);
    EXPECT_EQ(form->ComboBox2->Text(), "2");
    EXPECT_TRUE(form->RadioGroup1->Enabled());
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    ExpectIdleControls(*form);
    EXPECT_EQ(form->Edit38->Text(), "0");
    // Open must have filled this optional: code that locks DisplayText dereferences it.
    EXPECT_TRUE(DisplayLock.has_value());
    EXPECT_EQ(CrateCount, 2);
    EXPECT_EQ(Ltr11SlotCount, 2);

    // "X" runs the same five steps, and again no LTR021 call.
    fake_ltr::clear_calls();
    form->Button1->Click();
    EXPECT_EQ(fake_ltr::calls(), SearchOfEmu1);
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"2", "7"}));
}

TEST_F(Discovery, UnreachableServerLeavesEmptyListsAndTheSyncChoiceDisabled) {
    fake_ltr::Script script = TwoCrates();
    // One result for each LTR_Open in turn: the first fails the open that precedes the listing,
    // the second the open of the selected crate.
    script.ltr_open = {LTR_ERROR_CONNECT, LTR_ERROR_CONNECT};
    Open(script);
    // The scan still runs, on the empty entry 0.
    EXPECT_EQ(fake_ltr::calls(), (Calls{"LTR_Init()", "LTR_Open(\"\",0)", "LTR_Open(\"\",0)"}));
    EXPECT_EQ(form->ComboBox1->Items().Count(), 0);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form->ComboBox1->Text(), "");
    EXPECT_EQ(form->ComboBox2->Items().Count(), 0);
    EXPECT_EQ(form->ComboBox2->Text(), "");
    EXPECT_FALSE(form->RadioGroup1->Enabled());
    ExpectIdleControls(*form);
    EXPECT_EQ(form->Edit38->Text(), "0");
    // Calling the handler directly gives one refresh without waiting for the timer.
    form->Timer1Timer(form->Timer1);
    for (int k = 0; k < DisplaySlotCount; ++k) {
        EXPECT_EQ(form->DisplayBox(k)->Text(), "") << k;
    }
}

TEST_F(Discovery, SearchWithTheServerGoneKeepsTheLastListing) {
    Open();
    // Setting the index from code does not run the change handler, so the test calls it. EMU000002
    // becomes the selected crate while the server still answers.
    form->ComboBox1->SetItemIndex(1);
    form->ComboBox1Change(form->ComboBox1);
    ASSERT_EQ(SelectedCrate, 1);
    fake_ltr::edit_script([](fake_ltr::Script& s) {
        s.ltr_open = {LTR_ERROR_CONNECT, LTR_ERROR_CONNECT};
    });
    fake_ltr::clear_calls();
    form->Button1->Click();
    // SelectedCrate stays 1, so the scan tries EMU000002.
    EXPECT_EQ(fake_ltr::calls(),
              (Calls{"LTR_Init()", "LTR_Open(\"\",0)", "LTR_Open(\"EMU000002\",0)"}));
    EXPECT_EQ(SelectedCrate, 1);
    EXPECT_EQ(CrateCount, 2);
    EXPECT_EQ(Entries(form->ComboBox1->Items()), (Calls{"EMU000001", "EMU000002"}));
    // The refilled list shows its first entry, while SelectedCrate, slot 3 and the disabled sync
    // choice still come from the last good scan, that of EMU000002.
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"3"}));
    EXPECT_EQ(form->ComboBox2->ItemIndex(), 0);
    EXPECT_FALSE(form->RadioGroup1->Enabled());
}

// The error code of LTR_GetCrates changes nothing: both crates are counted, and the open and
// module list of EMU000001 follow as after a good listing.
TEST_F(Discovery, FailedCrateListingGoesUnnoticed) {
    fake_ltr::Script script = TwoCrates();
    script.get_crates = {LTR_ERROR_REPLY_TIMEOUT};
    Open(script);
    EXPECT_EQ(SelectedCrate, 0);
    EXPECT_EQ(CrateCount, 2);
    EXPECT_EQ(fake_ltr::calls(), SearchOfEmu1);
}

TEST_F(Discovery, CrateChangeRescansAndSendsTheSyncTypeToTheNewCrate) {
    Open();
    ShowActive();
    form->RadioGroup1->SetItemIndex(4);
    fake_ltr::clear_calls();
    // The operator picks the second crate with the keyboard.
    ASSERT_TRUE(ft::Focus(*form->ComboBox1));
    ft::Press(ft::Key::Down);
    EXPECT_EQ(SelectedCrate, 1);
    EXPECT_EQ(fake_ltr::calls(),
              (Calls{"LTR_Open(\"EMU000002\",0)", "LTR_GetCrateModules(\"EMU000002\")"}));
    EXPECT_EQ(Entries(form->ComboBox1->Items()), (Calls{"EMU000001", "EMU000002"}));
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"3"}));
    EXPECT_EQ(form->ComboBox2->Text(), "3");
    EXPECT_FALSE(form->RadioGroup1->Enabled());

    fake_ltr::clear_calls();
    ft::Press(ft::Key::Up);
    EXPECT_EQ(SelectedCrate, 0);
    EXPECT_EQ(fake_ltr::calls(),
              Concat({"LTR_Open(\"EMU000001\",0)", "LTR_GetCrateModules(\"EMU000001\")"},
                     SyncTypeTo("EMU000001", 4)));
    EXPECT_TRUE(form->RadioGroup1->Enabled());
}

// Picking the crate already shown from the list is a crate change too: rescan, sync type.
TEST_F(Discovery, PickingTheShownCrateFromTheListRescansIt) {
    Open();
    ShowActive();
    form->RadioGroup1->SetItemIndex(3);
    fake_ltr::clear_calls();
    TComboBox& box = *form->ComboBox1;
    ft::Click(box, ft::Part::DropButton);
    ASSERT_TRUE(ft::WaitUntil([&] { return ft::Visible(box, ft::Part::List); }, 2000));
    ft::Click(box, ft::Part::ListItem, 0);
    ASSERT_TRUE(ft::WaitUntil([&] { return !ft::Visible(box, ft::Part::List); }, 2000));
    EXPECT_EQ(SelectedCrate, 0);
    EXPECT_EQ(fake_ltr::calls(),
              Concat({"LTR_Open(\"EMU000001\",0)", "LTR_GetCrateModules(\"EMU000001\")"},
                     SyncTypeTo("EMU000001", 3)));
    EXPECT_EQ(form->ComboBox1->Text(), "EMU000001");
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"2", "7"}));
}

TEST_F(Discovery, CrateChangeToACrateThatWillNotOpen) {
    Open();
    // One result is enough, since a crate change opens only the chosen crate.
    fake_ltr::edit_script([](fake_ltr::Script& s) { s.ltr_open = {LTR_ERROR_CRATE_OPEN_FAILED}; });
    fake_ltr::clear_calls();
    form->ComboBox1->SetItemIndex(1);
    form->ComboBox1Change(form->ComboBox1);
    // The slots and the unit still describe EMU000001, and the sync type goes to EMU000002.
    EXPECT_EQ(fake_ltr::calls(), Concat({"LTR_Open(\"EMU000002\",0)"}, SyncTypeTo("EMU000002", 0)));
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"2", "7"}));
    // A failed open skips the module list, so SyncUnitPresent keeps its value from EMU000001. That
    // is why the choice stays enabled and the sync type is still sent.
    EXPECT_TRUE(form->RadioGroup1->Enabled());
}

// Differs from a failed open: once the crate is open, a failed module list clears the sync flag,
// yet the slot list keeps its last entries.
TEST_F(Discovery, FailedModuleListDisablesTheSyncChoiceAndKeepsTheSlots) {
    Open();
    fake_ltr::edit_script(
        [](fake_ltr::Script& s) { s.get_modules = {LTR_ERROR_MODULE_LIST_FAILED}; });
    fake_ltr::clear_calls();
    form->Button1->Click();
    EXPECT_EQ(fake_ltr::calls(), SearchOfEmu1);
    EXPECT_FALSE(SyncUnitPresent);
    EXPECT_FALSE(form->RadioGroup1->Enabled());
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"2", "7"}));
}

// The open's error does not cut the sequence short: the type is still set and the unit closed, and
// the operator's choice stays as it was.
TEST_F(Discovery, SyncTypeCallsGoOnAfterAFailedUnitOpen) {
    Open();
    fake_ltr::edit_script([](fake_ltr::Script& s) { s.ltr021_open = {LTR_ERROR_NO_SYNC_UNIT}; });
    fake_ltr::clear_calls();
    form->RadioGroup1Click(form->RadioGroup1);
    EXPECT_EQ(fake_ltr::calls(), SyncTypeTo("EMU000001", 0));
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
}

TEST_F(Discovery, SerialsAreListedUpToTheirEndMarkAndCountedWhereverTheyStand) {
    fake_ltr::Script script;
    // The first serial fills all 16 characters and leaves no room for an end mark. Three of the
    // eight entries hold text, so CrateCount is 3 although the last of them stands at index 7.
    script.crates = {"ABCDEFGHIJKLMNOP", "XYZ", "", "", "", "", "", "Q7"};
    // A sync unit is needed for the click at the end to send its calls.
    script.modules = {SyncModuleId};
    Open(script);
    EXPECT_EQ(CrateCount, 3);
    // The list shows the first CrateCount entries, empty ones included.
    EXPECT_EQ(Entries(form->ComboBox1->Items()), (Calls{"ABCDEFGHIJKLMNOP", "XYZ", ""}));
    // Index 3 is the open of the selected crate, after the init, the open with an empty serial and
    // the listing.
    EXPECT_EQ(fake_ltr::calls()[3], "LTR_Open(\"ABCDEFGHIJKLMNOP\",0)");
    // Compared as 16 raw bytes, because a string comparison would look for an end mark that this
    // serial lacks.
    EXPECT_EQ(std::memcmp(CrateConnection.CrateSerial, "ABCDEFGHIJKLMNOP", 16), 0);
    fake_ltr::clear_calls();
    form->RadioGroup1Click(form->RadioGroup1);
    EXPECT_EQ(fake_ltr::calls(), SyncTypeTo("ABCDEFGHIJKLMNOP", 0));
}

TEST_F(Discovery, SlotScanKeepsLtr11SlotsInOrderAndOneSyncFlag) {
    fake_ltr::Script script;
    script.crates = {"EMU000003"};
    // The largest case here: all 16 positions hold an LTR11, and none is left for a sync unit.
    script.modules = std::vector<uint16_t>(16, Ltr11ModuleId);
    Open(script);
    EXPECT_EQ(Ltr11SlotCount, 16);
    EXPECT_EQ(form->ComboBox2->Items().Count(), 16);
    // Slots are numbered from 1, so the entry at index 15 reads 16.
    EXPECT_EQ(form->ComboBox2->Items()[15], "16");
    EXPECT_FALSE(SyncUnitPresent);

    fake_ltr::edit_script([](fake_ltr::Script& s) {
        // The LTR11 modules stand at indexes 2 and 8, which gives slots 3 and 9. The two sync
        // modules set the same flag, and the new scan replaces the 16 old entries.
        s.modules = {SyncModuleId, 0, Ltr11ModuleId, SyncModuleId, 0, 0, 0, 0, Ltr11ModuleId};
    });
    form->Button1->Click();
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"3", "9"}));
    EXPECT_TRUE(SyncUnitPresent);
    EXPECT_TRUE(form->RadioGroup1->Enabled());
}

// A crate text that begins no entry leaves no crate selected: nothing is read from the serial
// table, nothing is opened, the lists stay, and START opens nothing either.
TEST_F(Discovery, CrateTextNamingNoEntry) {
    Open();
    ShowActive();
    fake_ltr::clear_calls();
    ASSERT_TRUE(ft::Focus(*form->ComboBox1));
    ft::Press(ft::Key::CtrlA);
    ft::Type("Q");
    ASSERT_EQ(form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(SelectedCrate, -1);
    EXPECT_EQ(fake_ltr::calls(), Calls{});
    EXPECT_EQ(Entries(form->ComboBox2->Items()), (Calls{"2", "7"}));

    form->Button2->Click();
    EXPECT_EQ(fake_ltr::calls(), (Calls{"LTR11_Init()"}));
    EXPECT_FALSE(Running.load());
    EXPECT_EQ(form->Edit38->Text(), "0");
}

// Sets the two flags by hand and calls ShowFormState, so the rule is checked without a real run.
// The second half flips both flags, which shows which one each control follows.
TEST_F(Discovery, EnablingRuleFollowsTheRunAndTheSyncUnit) {
    Open();
    Running.store(true);
    form->ShowFormState();
    EXPECT_FALSE(form->Button1->Enabled());
    EXPECT_FALSE(form->ComboBox1->Enabled());
    EXPECT_FALSE(form->ComboBox2->Enabled());
    EXPECT_FALSE(form->GroupBox3->Enabled());
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_TRUE(form->Button3->Enabled());
    // The sync choice depends on SyncUnitPresent alone and stays enabled during a run.
    EXPECT_TRUE(form->RadioGroup1->Enabled());
    EXPECT_FALSE(form->SpinEdit1->Usable());
    EXPECT_FALSE(form->ComboBox4->Usable());
    EXPECT_FALSE(form->SpinEdit2->Usable());
    EXPECT_TRUE(form->SpinEdit3->Usable());
    EXPECT_TRUE(form->Button4->Usable());
    EXPECT_TRUE(form->Edit1->Usable());
    EXPECT_TRUE(form->Edit37->Usable());
    // Edit38 is disabled in both states, unlike the display boxes, which stay usable during a run.
    EXPECT_FALSE(form->Edit38->Enabled());

    SyncUnitPresent = false;
    Running.store(false);
    form->ShowFormState();
    ExpectIdleControls(*form);
    EXPECT_TRUE(form->SpinEdit1->Usable());
    EXPECT_FALSE(form->RadioGroup1->Enabled());
    EXPECT_FALSE(form->Edit38->Enabled());
}

TEST_F(Discovery, RefreshCopiesEverySlotIntoItsBox) {
    Open();
    for (int k = 0; k < DisplaySlotCount; ++k) {
        // A different text for each slot makes a swapped or skipped box show up, which equal texts
        // would hide.
        DisplayText[static_cast<std::size_t>(k)] = "slot" + std::to_string(k);
    }
    form->Timer1Timer(form->Timer1);
    for (int k = 0; k < DisplaySlotCount; ++k) {
        EXPECT_EQ(form->DisplayBox(k)->Text(), "slot" + std::to_string(k)) << k;
    }
    // The boxes' names count from 1 and the slots from 0, so slot 35 belongs to Edit36.
    EXPECT_EQ(form->Edit36->Text(), "slot35");
    EXPECT_EQ(form->Edit37->Text(), "slot36");
}

TEST_F(Discovery, TimerRefreshReplacesTypedTextAndLeavesEqualTextAlone) {
    Open();
    ShowActive();
    DisplayText[11] = "1.500000";
    ASSERT_TRUE(uitest::WaitUntil([&] { return form->Edit12->Text() == "1.500000"; }, 3000));

    // Equal text: caret and selection stay through the next ticks.
    const TEdit& box = *form->Edit12;
    ASSERT_TRUE(ft::Focus(box));
    ft::Press(ft::Key::Home);
    for (ft::Key key : {ft::Key::Right, ft::Key::Right, ft::Key::ShiftRight, ft::Key::ShiftRight,
                        ft::Key::ShiftRight}) {
        ft::Press(key);
    }
    ASSERT_EQ(ft::SelectedText(box), "500");
    ft::ProcessFor(1100);
    EXPECT_EQ(ft::SelectedText(box), "500");
    EXPECT_EQ(ft::SelectionStart(box), 2);
    EXPECT_EQ(ft::Text(box), "1.500000");

    // Typed text is replaced, an empty slot included.
    ft::Press(ft::Key::CtrlA);
    ft::Type("abc");
    ASSERT_EQ(form->Edit12->Text(), "abc");
    ASSERT_TRUE(uitest::WaitUntil([&] { return form->Edit12->Text() == "1.500000"; }, 3000));
    {
        std::lock_guard guard(*DisplayLock);
        DisplayText[11].clear();
    }
    ASSERT_TRUE(uitest::WaitUntil([&] { return form->Edit12->Text().empty(); }, 3000));
}

} // namespace

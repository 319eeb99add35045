/*
 * Tests a combo box through its program interface and through keys and clicks sent by the driver.
 * The fixture puts one combo box on the form and counts its OnChange calls in changes, which most
 * tests check next to ItemIndex and Text. Writes from the program leave that count alone, while
 * every typed character, every deletion and every pick raises it by one. Tests that send input
 * fill the list and show the form first, then give the field the focus.
 */
#include "form_fixture.h"

#include <functional>

namespace {

class ComboBoxTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        combo = new TComboBox(form.get());
        combo->SetBounds(10, 10, 145, 21);
        // The handler captures the fixture, so changes counts calls since SetUp, or since a test
        // last set it to zero.
        combo->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, combo);
            ++changes;
        };
    }
    void Fill(std::initializer_list<const char*> entries) {
        for (const char* e : entries) {
            combo->Items().Add(e);
        }
    }
    // Opens the list with a click on its button; the list is up when this returns.
    void OpenList() {
        ft::Click(*combo, ft::Part::DropButton);
        // ASSERT_TRUE returns from this helper only: after a timeout the failure is recorded, but
        // the calling test runs on.
        ASSERT_TRUE(ft::WaitUntil([this] { return ft::Visible(*combo, ft::Part::List); }, 2000));
    }
    void ExpectListClosed() {
        EXPECT_TRUE(ft::WaitUntil([this] { return !ft::Visible(*combo, ft::Part::List); }, 2000));
    }

    TComboBox* combo = nullptr;
    int changes = 0;
};

TEST_F(ComboBoxTest, ProgramChangesRaiseNoEventAndAddSelectsNothing) {
    ShowForm();
    Fill({"1", "8", "64"});
    EXPECT_EQ(combo->Items().Count(), 3);
    EXPECT_EQ(combo->ItemIndex(), -1) << "adding to an empty list selects nothing";
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(combo->Items()[2], "64");
    // With three entries the valid positions are 0 to 2. Reading just past either end gives an
    // empty string instead of failing.
    EXPECT_EQ(combo->Items()[3], "");
    EXPECT_EQ(combo->Items()[-1], "");

    combo->SetItemIndex(2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "64");
    combo->Items().Add("256");
    EXPECT_EQ(combo->ItemIndex(), 2) << "adding keeps the selection";
    EXPECT_EQ(combo->Text(), "64");
    // A text that matches no entry takes the place of "64" and drops the selection, so the index
    // goes from 2 to -1.
    combo->SetText("hello");
    EXPECT_EQ(combo->Text(), "hello");
    EXPECT_EQ(combo->ItemIndex(), -1);

    // Clear empties the field too, even though "hello" was free text and not one of the entries.
    combo->Items().Clear();
    EXPECT_EQ(combo->Items().Count(), 0);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    combo->SetItemIndex(0);
    EXPECT_EQ(combo->ItemIndex(), -1) << "index 0 of an empty list";
    EXPECT_EQ(combo->Text(), "");
    Fill({"EMU000001"});
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetItemIndex(0);
    EXPECT_EQ(combo->Text(), "EMU000001");
    EXPECT_EQ(changes, 0);
}

TEST_F(ComboBoxTest, EntriesKeepTheirInsertionOrder) {
    // The values tell insertion order from other orders: a sorted list would start with "alpha",
    // and a list that merges duplicates would count 3.
    Fill({"zeta", "alpha", "mid", "alpha"});
    ASSERT_EQ(combo->Items().Count(), 4);
    EXPECT_EQ(combo->Items()[0], "zeta");
    EXPECT_EQ(combo->Items()[1], "alpha");
    EXPECT_EQ(combo->Items()[3], "alpha") << "duplicates are kept";
}

TEST_F(ComboBoxTest, TypingSelectsTheFirstEntryItBeginsAndCompletesIt) {
    Fill({"10 V", "2.5V", "0.6V", "0.15V", "EMU000001", "EMU000002"});
    combo->SetItemIndex(0);
    ShowForm();
    Focus(*combo);
    // The field still holds "10 V" from SetItemIndex. Selecting it all makes the first typed key
    // replace it instead of adding to it.
    ft::Press(ft::Key::CtrlA);

    // "0" begins both "0.6V" at 2 and "0.15V" at 3; the lower position wins.
    ft::Type("0");
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "0.6V");
    EXPECT_EQ(ft::Text(*combo), "0.6V");
    EXPECT_EQ(ft::SelectedText(*combo), ".6V") << "the completed part is selected";
    // The keys replace the selected ".6V" one at a time. After "." the text "0." still completes
    // to "0.6V"; after "1" the text "0.1" fits only "0.15V", which leaves "5V" selected.
    ft::Type(".1");
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(combo->Text(), "0.15V");
    EXPECT_EQ(ft::SelectedText(*combo), "5V");

    ft::Press(ft::Key::CtrlA);
    ft::Type("emu");
    EXPECT_EQ(combo->ItemIndex(), 4) << "letter case is ignored";
    // Typed letters keep their case and only the completed rest comes from the entry: "emu" plus
    // "000001".
    EXPECT_EQ(combo->Text(), "emu000001");
    // Five zeros retype the completed digits and leave only the final "1" selected. The "2" then
    // replaces it, which moves the selection from entry 4 to entry 5.
    ft::Type("00000");
    ft::Type("2");
    EXPECT_EQ(combo->ItemIndex(), 5);
    EXPECT_EQ(combo->Text(), "emu000002");

    ft::Press(ft::Key::CtrlA);
    ft::Type("7");
    EXPECT_EQ(combo->ItemIndex(), -1) << "a text that begins no entry";
    EXPECT_EQ(combo->Text(), "7");
    // One call for "0", two for ".1", three for "emu", six for "000002" and one for "7", 13 in
    // all. Ctrl+A and the SetItemIndex at the start add none.
    EXPECT_EQ(changes, 1 + 2 + 3 + 6 + 1);
}

// Typing over selected characters with the same ones leaves the text as it was: it is still an
// edit, so the selection is the entry the text begins and OnChange runs for every key, as for
// any other typing (the crate list opens the crate again then).
TEST_F(ComboBoxTest, RetypingTheSelectedTextKeepsTheEntryItBegins) {
    Fill({"EMU000001", "EMU000002"});
    // The characters in typed must equal those that select marks, or the text would not stay as it
    // was.
    struct Retype {
        const char* what;
        int shown; // the entry shown before
        std::function<void()> select;
        const char* typed;
    };
    const Retype cases[] = {
        {"End, Shift+Left, the last letter", 0,
         [] {
             ft::Press(ft::Key::End);
             ft::Press(ft::Key::ShiftLeft);
         },
         "1"},
        {"End, Shift+Left, the last letter of the second entry", 1,
         [] {
             ft::Press(ft::Key::End);
             ft::Press(ft::Key::ShiftLeft);
         },
         "2"},
        {"Ctrl+A, the whole text", 0, [] { ft::Press(ft::Key::CtrlA); }, "EMU000001"},
    };
    ShowForm();
    for (const Retype& r : cases) {
        SCOPED_TRACE(r.what);
        combo->SetItemIndex(r.shown);
        const std::string shown = combo->Items()[r.shown];
        // Each case counts from zero, because all of them run on the same combo box.
        changes = 0;
        ft::Click(*combo, ft::Part::Field);
        ASSERT_TRUE(ft::WaitUntil([this] { return ft::HasFocus(*combo, ft::Part::Field); }));
        r.select();
        ft::Type(r.typed);
        EXPECT_EQ(ft::Text(*combo), shown);
        EXPECT_EQ(combo->Text(), shown);
        EXPECT_EQ(combo->ItemIndex(), r.shown);
        // Once the last character is typed there is nothing left to complete, so no selection
        // remains.
        EXPECT_EQ(ft::SelectedText(*combo), "");
        // One call per character: 1 for the single digits and 9 for "EMU000001", although the
        // finished text equals the old one.
        EXPECT_EQ(changes, static_cast<int>(std::string(r.typed).size()));
    }
}

TEST_F(ComboBoxTest, DeletingDoesNotCompleteAgain) {
    Fill({"64", "256"});
    ShowForm();
    Focus(*combo);
    // "6" is completed to "64" with the "4" selected, so the first Backspace deletes just that
    // selection. Completing again at that point would bring the "4" straight back.
    ft::Type("6");
    ASSERT_EQ(combo->Text(), "64");
    ft::Press(ft::Key::Backspace); // removes the completed "4"
    EXPECT_EQ(combo->Text(), "6");
    EXPECT_EQ(combo->ItemIndex(), 0) << "the text still begins \"64\"";
    ft::Press(ft::Key::Backspace);
    // An empty text selects nothing, although it could be said to begin every entry.
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(changes, 3);
}

TEST_F(ComboBoxTest, PickingByKeysAndMouseSelectsAndShowsTheEntry) {
    Fill({"1", "8", "64", "256", "1024"});
    combo->SetItemIndex(2);
    ShowForm();
    Focus(*combo);

    // With the list closed, Down and Up move the selection directly, and each step counts as a
    // pick: 2 to 3, then back over 2 to 1, for three calls.
    ft::Press(ft::Key::Down);
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(combo->Text(), "256");
    EXPECT_EQ(ft::Text(*combo), "256");
    EXPECT_EQ(changes, 1);
    ft::Press(ft::Key::Up);
    ft::Press(ft::Key::Up);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "8");
    EXPECT_EQ(changes, 3);

    OpenList();
    EXPECT_EQ(ft::Text(*combo, ft::Part::ListItem, 4), "1024") << "the list shows the entries";
    ft::Click(*combo, ft::Part::ListItem, 4);
    ExpectListClosed();
    EXPECT_EQ(combo->ItemIndex(), 4);
    EXPECT_EQ(combo->Text(), "1024");
    EXPECT_EQ(ft::Text(*combo), "1024");
    EXPECT_EQ(changes, 4);

    ft::Press(ft::Key::Enter);
    EXPECT_EQ(combo->ItemIndex(), 4);
    EXPECT_EQ(changes, 4) << "Enter in the field is no pick from the list";
    ft::Press(ft::Key::Down);
    EXPECT_EQ(changes, 4) << "the last entry has none below it: nothing picked";
}

// A pick from the list is a change even when it is the entry already selected: the crate list
// rescans its crate then, as for any other pick.
TEST_F(ComboBoxTest, PickingTheSelectedEntryFromTheListIsAChange) {
    Fill({"EMU000001", "EMU000002"});
    combo->SetItemIndex(0);
    ShowForm();
    Focus(*combo);
    // The picks run in order on one combo box and changes is not reset between them. So
    // changes_after is a running total and each row depends on the rows before it.
    struct Pick {
        const char* what;
        bool open_by_keyboard; // Alt+Down, else a click on the list's button
        std::function<void()> how;
        int changes_after;
        int index_after;
    };
    const Pick picks[] = {
        {"the mouse picked the selected entry", false,
         [&] { ft::Click(*combo, ft::Part::ListItem, 0); }, 1, 0},
        {"Enter in the list picked the selected entry", true, [] { ft::Press(ft::Key::Enter); }, 2,
         0},
        {"Down and Enter in the list", false,
         [] {
             // Down only moves within the open list and Enter makes the pick, so the two keys add
             // one call: the total goes from 2 to 3 and the index from 0 to 1.
             ft::Press(ft::Key::Down);
             ft::Press(ft::Key::Enter);
         },
         3, 1},
        {"closing the list picks nothing", true, [] { ft::Press(ft::Key::Escape); }, 3, 1},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.what);
        if (p.open_by_keyboard) {
            ft::Press(ft::Key::AltDown);
            ASSERT_TRUE(ft::WaitUntil([this] { return ft::Visible(*combo, ft::Part::List); }));
        } else {
            OpenList();
        }
        p.how();
        ExpectListClosed();
        EXPECT_EQ(changes, p.changes_after);
        EXPECT_EQ(combo->ItemIndex(), p.index_after);
        EXPECT_EQ(combo->Text(), p.index_after == 0 ? "EMU000001" : "EMU000002");
    }
    // Handles what closing the list may have left queued before Enter is pressed in the field.
    ft::ProcessEvents();
    ft::Press(ft::Key::Enter);
    EXPECT_EQ(changes, 3) << "Enter in the field after the list closed";
}

TEST_F(ComboBoxTest, NoEventWhileBeingBuilt) {
    // The form is not shown in this test, so the rule that program writes raise no event is
    // checked before there is a visible window.
    Fill({"a", "b"});
    combo->SetItemIndex(1);
    combo->SetText("a");
    combo->Items().Clear();
    EXPECT_EQ(changes, 0);
}

} // namespace

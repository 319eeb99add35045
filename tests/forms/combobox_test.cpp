/*
 * Checks how a combo box keeps its list, its selected index and its text in step, and which
 * actions raise OnChange. Changes made by the program must raise none, while each typed key,
 * deletion or pick from the list raises one. The fixture counts the events in a total that runs
 * through the whole test, so an expected number is the sum of all user actions so far. Typing also
 * completes the text to the first entry it begins.
 */
#include "form_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace {

class ComboBoxTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        combo = new TComboBox(form.get());
        combo->SetBounds(10, 10, 145, 21);
        // Attached before any entry is added, so an event raised while the list is filled would be
        // counted too.
        combo->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, combo);
            ++changes;
        };
    }
    // Appends to what the list already holds; it clears nothing.
    void Fill(std::initializer_list<const char*> entries) {
        for (const char* e : entries) {
            combo->Items().Add(e);
        }
    }
    // Gives the tests the Qt widget beneath, which they need to open the list and reach its view.
    // The cast holds only while the control is built on a QComboBox.
    QComboBox* box() const { return static_cast<QComboBox*>(combo->widget()); }

    TComboBox* combo = nullptr;
    int changes = 0;
};

TEST_F(ComboBoxTest, ProgramChangesRaiseNoEventAndAddSelectsNothing) {
    ShowForm();
    Fill({"1", "8", "64"});
    EXPECT_EQ(combo->Items().Count(), 3);
    // A bare QComboBox selects the first entry added to an empty list, so staying at -1 takes
    // deliberate handling.
    EXPECT_EQ(combo->ItemIndex(), -1) << "adding to an empty list selects nothing";
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(combo->Items()[2], "64");
    // Valid indexes are 0 to 2; one past the end and -1 give an empty string instead of failing.
    EXPECT_EQ(combo->Items()[3], "");
    EXPECT_EQ(combo->Items()[-1], "");

    combo->SetItemIndex(2);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "64");
    combo->Items().Add("256");
    EXPECT_EQ(combo->ItemIndex(), 2) << "adding keeps the selection";
    EXPECT_EQ(combo->Text(), "64");
    // A text that matches no entry is kept, and the selection is dropped.
    combo->SetText("hello");
    EXPECT_EQ(combo->Text(), "hello");
    EXPECT_EQ(combo->ItemIndex(), -1);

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
    // Covers every program change above, on a form that is already shown.
    EXPECT_EQ(changes, 0);
}

// No sorting and no merging: an index is the position at which the entry was added.
TEST_F(ComboBoxTest, EntriesKeepTheirInsertionOrder) {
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
    Focus(combo->editor());
    // Selects "10 V" so that the first key replaces it.
    combo->editor()->selectAll();

    // "0" begins both "0.6V" and "0.15V"; the earlier entry wins. The added ".6V" is selected, so
    // the next key overwrites it.
    QTest::keyClick(combo->editor(), Qt::Key_0);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "0.6V");
    EXPECT_EQ(Str(combo->editor()->selectedText()), ".6V") << "the completed part is selected";
    // "0." still leads to "0.6V", and "0.1" then leads to "0.15V" with "5V" added.
    QTest::keyClicks(combo->editor(), ".1");
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(combo->Text(), "0.15V");
    EXPECT_EQ(Str(combo->editor()->selectedText()), "5V");

    combo->editor()->selectAll();
    QTest::keyClicks(combo->editor(), "emu");
    EXPECT_EQ(combo->ItemIndex(), 4) << "letter case is ignored";
    // The typed letters keep their case and only the rest comes from the entry: "emu" + "000001".
    EXPECT_EQ(combo->Text(), "emu000001");
    QTest::keyClicks(combo->editor(), "00000");
    QTest::keyClick(combo->editor(), Qt::Key_2);
    EXPECT_EQ(combo->ItemIndex(), 5);
    EXPECT_EQ(combo->Text(), "emu000002");

    combo->editor()->selectAll();
    QTest::keyClicks(combo->editor(), "7");
    EXPECT_EQ(combo->ItemIndex(), -1) << "a text that begins no entry";
    EXPECT_EQ(combo->Text(), "7");
    // One event per key, 13 in all. The "." counts although it left both index and text as they
    // were, while SetItemIndex and selectAll add nothing.
    EXPECT_EQ(changes, 1 + 2 + 3 + 6 + 1);
}

TEST_F(ComboBoxTest, DeletingDoesNotCompleteAgain) {
    Fill({"64", "256"});
    ShowForm();
    Focus(combo->editor());
    QTest::keyClick(combo->editor(), Qt::Key_6);
    ASSERT_EQ(combo->Text(), "64");
    // If the text were completed again here, "6" would turn back into "64" and Backspace could not
    // shorten it.
    QTest::keyClick(combo->editor(), Qt::Key_Backspace); // removes the completed "4"
    EXPECT_EQ(combo->Text(), "6");
    EXPECT_EQ(combo->ItemIndex(), 0) << "the text still begins \"64\"";
    QTest::keyClick(combo->editor(), Qt::Key_Backspace);
    EXPECT_EQ(combo->Text(), "");
    // An empty text begins every entry, yet it must select none.
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(changes, 3);
}

TEST_F(ComboBoxTest, PickingByKeysAndMouseSelectsAndShowsTheEntry) {
    Fill({"1", "8", "64", "256", "1024"});
    combo->SetItemIndex(2);
    ShowForm();
    Focus(combo->editor());

    QTest::keyClick(combo->editor(), Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(combo->Text(), "256");
    EXPECT_EQ(changes, 1);
    // Each step is a pick of its own: from 3 to 2 to 1, two more events.
    QTest::keyClick(combo->editor(), Qt::Key_Up);
    QTest::keyClick(combo->editor(), Qt::Key_Up);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "8");
    EXPECT_EQ(changes, 3);

    box()->showPopup();
    QAbstractItemView* view = box()->view();
    // The list may open and close with a delay, so both are waited for before going on.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
    const QRect entry = view->visualRect(box()->model()->index(4, 0));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 2000));
    EXPECT_EQ(combo->ItemIndex(), 4);
    EXPECT_EQ(combo->Text(), "1024");
    EXPECT_EQ(changes, 4);

    QTest::keyClick(combo->editor(), Qt::Key_Return);
    EXPECT_EQ(combo->ItemIndex(), 4);
    EXPECT_EQ(changes, 4) << "Enter in the field is no pick from the list";
    QTest::keyClick(combo->editor(), Qt::Key_Down);
    EXPECT_EQ(changes, 4) << "the last entry has none below it: nothing picked";
}

// A pick from the list is a change even when it is the entry already selected: the crate list
// rescans its crate then, as for any other pick.
TEST_F(ComboBoxTest, PickingTheSelectedEntryFromTheListIsAChange) {
    Fill({"EMU000001", "EMU000002"});
    combo->SetItemIndex(0);
    ShowForm();
    Focus(combo->editor());
    QAbstractItemView* view = box()->view();
    // Opens the list, runs the given gesture and waits until the list has closed. A failed ASSERT
    // in here leaves only this lambda; the test itself goes on.
    const auto pick = [&](auto how) {
        box()->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
        how();
        ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 2000));
    };

    // Row 0 is already selected, so the index does not change. The event must come from the pick
    // itself and not from a comparison of indexes.
    pick([&] {
        const QRect entry = view->visualRect(box()->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
    });
    EXPECT_EQ(changes, 1) << "the mouse picked the selected entry";
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), "EMU000001");

    // The list opens on the selected entry, so Enter alone picks it again.
    pick([&] { QTest::keyClick(view, Qt::Key_Return); });
    EXPECT_EQ(changes, 2) << "Enter in the list picked the selected entry";
    EXPECT_EQ(combo->ItemIndex(), 0);

    // Down moves from row 0 to row 1 before Enter picks, and the two keys together raise a single
    // event.
    pick([&] {
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
    });
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(combo->ItemIndex(), 1);

    pick([&] { QTest::keyClick(view, Qt::Key_Escape); });
    EXPECT_EQ(changes, 3) << "closing the list picks nothing";
    // Lets events left over from closing the list run before Enter is pressed in the field.
    QCoreApplication::processEvents();
    QTest::keyClick(combo->editor(), Qt::Key_Return);
    EXPECT_EQ(changes, 3) << "Enter in the field after the list closed";
}

// The form is not shown here, so this covers the time when a program sets up its controls, before
// any window is visible.
TEST_F(ComboBoxTest, NoEventWhileBeingBuilt) {
    Fill({"a", "b"});
    combo->SetItemIndex(1);
    combo->SetText("a");
    combo->Items().Clear();
    EXPECT_EQ(changes, 0);
}

} // namespace

/*
 * Checks the text controls: which part of a long text is visible, what happens to caret and
 * selection, and how disabled edits, labels and list boxes treat their content. Each test builds
 * its controls on the fixture's form. Those that need painting, focus or keys show it first, then
 * compare the control's own text with the state of the Qt field inside it.
 */
#include "form_fixture.h"

#include <QLabel>

#include <functional>

namespace {

using EditTest = FormTest;

// The index of the character drawn at the field's left edge, as the field was last painted.
int FirstVisibleCharacter(QLineEdit* field) {
    field->grab(); // paints, which is where the field scrolls its text to the caret
    // The point lies on the left edge at half the height, where the text line runs. A result of 0
    // means that the text is not scrolled.
    return field->cursorPositionAt(QPoint(0, field->height() / 2));
}

// A text the program writes shows from its first character, however wide it is and wherever
// the caret stood before, as the rate box and the lists must.
TEST_F(EditTest, ProgramTextsShowTheirBeginning) {
    const std::string rate = "267857.142857143 Hz";
    const std::string slow = "0.223510596905612 Hz";
    const std::string serial = "EMU0000000000001 EMU0000000000002";
    auto* edit = new TEdit(form.get());
    edit->SetBounds(10, 10, 97, 21);
    auto* combo = new TComboBox(form.get());
    combo->SetBounds(10, 40, 145, 21);
    combo->Items().Add(serial);
    combo->Items().Add(slow + " " + slow);
    ShowForm();

    struct Case {
        const char* what;
        std::function<void()> write;
        QLineEdit* field;
        std::string text;
    };
    // The order matters, because each write must change the text its field holds at that time:
    // writing an equal text leaves the caret alone. The edit box goes from rate to slow, and the
    // combo box from entry 0 to entry 1 and then to a text outside its list.
    const Case cases[] = {
        {"edit box", [&] { edit->SetText(rate); }, edit->editor(), rate},
        {"edit box, another text", [&] { edit->SetText(slow); }, edit->editor(), slow},
        {"combo box item index", [&] { combo->SetItemIndex(0); }, combo->editor(), serial},
        {"combo box item index again", [&] { combo->SetItemIndex(1); }, combo->editor(),
         slow + " " + slow},
        {"combo box text", [&] { combo->SetText(rate + rate); }, combo->editor(), rate + rate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the caret at the end, a field that merely kept it there would scroll to the last
        // characters and fail the check below.
        c.field->setCursorPosition(static_cast<int>(c.field->text().size()));
        c.write();
        ASSERT_EQ(Str(c.field->text()), c.text);
        // A text that fits would show its first character in any case and prove nothing. The font
        // depends on the platform, so the width is measured here.
        ASSERT_GT(c.field->fontMetrics().horizontalAdvance(c.field->text()), c.field->width())
            << "the case needs a text wider than its field";
        EXPECT_EQ(FirstVisibleCharacter(c.field), 0) << "the field shows the end of its text";
        EXPECT_EQ(c.field->cursorPosition(), 0);
    }
}

// Home and Right put the caret at 1, and two Shift+Right extend the selection to 3. That marks
// ".1" in "0.123456", which the repeated write must leave as it is.
TEST_F(EditTest, TheSameTextAgainLeavesCaretAndSelection) {
    auto* edit = new TEdit(form.get());
    edit->SetBounds(10, 10, 121, 21);
    edit->SetText("0.123456");
    ShowForm();
    Focus(edit->editor());
    QTest::keyClick(edit->editor(), Qt::Key_Home);
    QTest::keyClick(edit->editor(), Qt::Key_Right);
    QTest::keyClick(edit->editor(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(edit->editor(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(Str(edit->editor()->selectedText()), ".1");

    edit->SetText("0.123456");
    EXPECT_EQ(Str(edit->editor()->selectedText()), ".1");
    EXPECT_EQ(edit->editor()->selectionStart(), 1);
    EXPECT_EQ(edit->editor()->cursorPosition(), 3);

    // The typed letters replace the selected ".1", giving "0" + "xx" + "23456" with the caret at
    // 3. Writing back what the operator has just typed must not move the caret, whereas a
    // different text is taken over.
    QTest::keyClicks(edit->editor(), "xx"); // what the operator types stays
    EXPECT_EQ(edit->Text(), "0xx23456");
    edit->SetText("0xx23456");
    EXPECT_EQ(edit->editor()->cursorPosition(), 3);
    edit->SetText("7");
    EXPECT_EQ(edit->Text(), "7");
}

// Disabling blocks the operator only; the program can still write to the field.
TEST_F(EditTest, DisabledEditShowsTextAndTakesNoInput) {
    auto* edit = new TEdit(form.get());
    edit->SetBounds(10, 10, 97, 21);
    edit->SetText("0");
    edit->SetEnabled(false);
    ShowForm();
    QTest::mouseClick(edit->editor(), Qt::LeftButton);
    QTest::keyClicks(edit->editor(), "123");
    EXPECT_FALSE(edit->editor()->hasFocus());
    EXPECT_EQ(edit->Text(), "0");
    edit->SetText("3125 Hz");
    EXPECT_EQ(edit->Text(), "3125 Hz");
}

TEST_F(EditTest, LabelFitsItsText) {
    auto* label = new TLabel(form.get());
    label->SetCaption("NCH");
    // The size of 1 by 1 is deliberately too small. The label takes the position from this call
    // but keeps the width its text needs, and a longer caption widens it without moving its left
    // edge.
    label->SetBounds(16, 24, 1, 1);
    const int narrow = label->Width();
    EXPECT_EQ(label->Left(), 16);
    EXPECT_EQ(label->Top(), 24);
    EXPECT_GT(narrow, 1) << "a label keeps the size of its text";
    label->SetCaption("INTERNAL DELAY");
    EXPECT_GT(label->Width(), narrow);
    EXPECT_EQ(label->Caption(), "INTERNAL DELAY");
    EXPECT_EQ(label->Left(), 16);
}

TEST_F(EditTest, ListBoxKeepsItsEntries) {
    auto* list = new TListBox(form.get());
    list->SetBounds(544, 200, 121, 105);
    EXPECT_EQ(list->Items().Count(), 0);
    list->Items().Add("one");
    list->Items().Add("two");
    EXPECT_EQ(list->Items().Count(), 2);
    EXPECT_EQ(list->Items()[1], "two");
    // Index 2 is one past the last of two entries, and reading there gives an empty string.
    EXPECT_EQ(list->Items()[2], "");
    list->Items().Clear();
    EXPECT_EQ(list->Items().Count(), 0);
}

} // namespace

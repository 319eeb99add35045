#include "form_fixture.h"

#include <QLabel>

namespace {

using EditTest = FormTest;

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

    QTest::keyClicks(edit->editor(), "xx"); // what the operator types stays
    EXPECT_EQ(edit->Text(), "0xx23456");
    edit->SetText("0xx23456");
    EXPECT_EQ(edit->editor()->cursorPosition(), 3);
    edit->SetText("7");
    EXPECT_EQ(edit->Text(), "7");
}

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
    EXPECT_EQ(list->Items()[2], "");
    list->Items().Clear();
    EXPECT_EQ(list->Items().Count(), 0);
}

} // namespace

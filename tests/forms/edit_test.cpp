/*
 * Tests what edit boxes, the field of a combo box, labels and list boxes hold and show when the
 * program or the operator changes them. A new text from the program brings the view and the caret
 * to its start, while writing the text a field already holds leaves caret and selection alone.
 * Each test builds its own controls on the fixture's empty form.
 */
#include "form_fixture.h"

#include <functional>

namespace {

using EditTest = FormTest;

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

    // Pairs a write with the field it goes to and the text expected there, so one loop serves both
    // kinds of control. The cases run in order on the same two controls, and each must write a
    // text that differs from the one already held.
    struct Case {
        const char* what;
        std::function<void()> write;
        const TControl* field;
        std::string text;
    };
    const Case cases[] = {
        {"edit box", [&] { edit->SetText(rate); }, edit, rate},
        {"edit box, another text", [&] { edit->SetText(slow); }, edit, slow},
        {"combo box item index", [&] { combo->SetItemIndex(0); }, combo, serial},
        {"combo box item index again", [&] { combo->SetItemIndex(1); }, combo, slow + " " + slow},
        {"combo box text", [&] { combo->SetText(rate + rate); }, combo, rate + rate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The caret at the end of what the field holds, as the operator leaves it with End.
        Focus(*c.field);
        ft::Press(ft::Key::End);
        c.write();
        ASSERT_EQ(ft::Text(*c.field), c.text);
        // A text that fits its field would show its first character even if nothing scrolled back,
        // and the checks below would prove nothing.
        ASSERT_GT(ft::TextExtent(*c.field, c.text).width, ft::NativeRect(*c.field).width)
            << "the case needs a text wider than its field";
        EXPECT_EQ(ft::FirstVisibleCharacter(*c.field), 0) << "the field shows the end of its text";
        EXPECT_EQ(ft::CaretPosition(*c.field), 0);
    }
}

TEST_F(EditTest, TheSameTextAgainLeavesCaretAndSelection) {
    auto* edit = new TEdit(form.get());
    edit->SetBounds(10, 10, 121, 21);
    edit->SetText("0.123456");
    ShowForm();
    Focus(*edit);
    ft::Press(ft::Key::Home);
    // Home and Right put the caret behind the "0", and the two Shift+Right select ".1". The
    // selection starts at 1 and the caret stands at 3.
    ft::Press(ft::Key::Right);
    ft::Press(ft::Key::ShiftRight);
    ft::Press(ft::Key::ShiftRight);
    ASSERT_EQ(ft::SelectedText(*edit), ".1");

    edit->SetText("0.123456");
    EXPECT_EQ(ft::SelectedText(*edit), ".1");
    EXPECT_EQ(ft::SelectionStart(*edit), 1);
    EXPECT_EQ(ft::CaretPosition(*edit), 3);

    // "xx" replaces the selected ".1", giving "0xx23456" with the caret again at 3. Writing that
    // same text back must not move it.
    ft::Type("xx"); // what the operator types stays
    EXPECT_EQ(edit->Text(), "0xx23456");
    edit->SetText("0xx23456");
    EXPECT_EQ(ft::CaretPosition(*edit), 3);
    edit->SetText("7");
    EXPECT_EQ(edit->Text(), "7");
}

TEST_F(EditTest, DisabledEditShowsTextAndTakesNoInput) {
    auto* edit = new TEdit(form.get());
    edit->SetBounds(10, 10, 97, 21);
    edit->SetText("0");
    edit->SetEnabled(false);
    ShowForm();
    EXPECT_FALSE(ft::NativeUsable(*edit));
    ft::Click(*edit);
    ft::Type("123");
    EXPECT_FALSE(ft::HasFocus(*edit));
    EXPECT_EQ(edit->Text(), "0");
    EXPECT_EQ(ft::Text(*edit), "0") << "the text shows while disabled";
    // Being disabled blocks the operator only: a text from the program still reaches both the
    // control and its native field.
    edit->SetText("3125 Hz");
    EXPECT_EQ(edit->Text(), "3125 Hz");
    EXPECT_EQ(ft::Text(*edit), "3125 Hz");
}

TEST_F(EditTest, LabelFitsItsText) {
    auto* label = new TLabel(form.get());
    label->SetCaption("NCH");
    // The label takes the position but not the 1 by 1 size, since its width follows the caption. A
    // longer caption widens it to the right and leaves Left at 16.
    label->SetBounds(16, 24, 1, 1);
    const int narrow = label->Width();
    EXPECT_EQ(label->Left(), 16);
    EXPECT_EQ(label->Top(), 24);
    EXPECT_GT(narrow, 1) << "a label keeps the size of its text";
    EXPECT_GE(ft::NativeRect(*label).width, ft::TextExtent(*label, "NCH").width)
        << "the native label holds its whole text";
    label->SetCaption("INTERNAL DELAY");
    EXPECT_GT(label->Width(), narrow);
    EXPECT_EQ(label->Caption(), "INTERNAL DELAY");
    EXPECT_EQ(ft::Text(*label), "INTERNAL DELAY");
    EXPECT_GE(ft::NativeRect(*label).width, ft::TextExtent(*label, "INTERNAL DELAY").width);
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
    // As in a combo box, a position past the last entry reads as an empty string.
    EXPECT_EQ(list->Items()[2], "");
    list->Items().Clear();
    EXPECT_EQ(list->Items().Count(), 0);
}

} // namespace

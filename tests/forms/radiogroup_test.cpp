/*
 * Tests a radio group of seven entries through its own methods and through simulated clicks and
 * keys. The fixture fills the group before the window is shown, and its click handler appends the
 * item index to a vector that starts empty in each test. That vector shows both how often the
 * event came and which index the handler could read. Entries can be clicked and queried before
 * ShowForm too, but their events are delivered only after it.
 */
#include "form_fixture.h"

namespace {

class RadioGroupTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        form->SetClientSize(680, 200);
        group = new TRadioGroup(form.get());
        group->SetBounds(0, 57, 680, 64);
        group->SetCaption("LTR-021");
        for (const char* e :
             {"NONE", "START UP", "START DOWN", "SEC. UP", "SEC. DOWN", "INT. START", "INT. SEC"}) {
            group->Items().Add(e);
        }
        group->SetColumns(7);
        group->SetItemIndex(0);
        group->OnClick = [this](TObject* sender) {
            EXPECT_EQ(sender, group);
            // Read inside the handler, so the tests also prove that the new index is in place
            // before the event comes.
            indexes.push_back(group->ItemIndex());
        };
    }
    TRadioGroup* group = nullptr;
    std::vector<int> indexes; // item index seen by each click handler
};

TEST_F(RadioGroupTest, SevenEntriesSideBySideInOneRow) {
    ShowForm();
    ASSERT_EQ(group->Items().Count(), 7);
    EXPECT_EQ(group->Items()[6], "INT. SEC");
    EXPECT_EQ(group->Columns(), 7);
    const auto first = ft::PartRect(*group, ft::Part::Item, 0);
    ASSERT_TRUE(first);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const auto b = ft::PartRect(*group, ft::Part::Item, i);
        ASSERT_TRUE(b);
        EXPECT_EQ(ft::Text(*group, ft::Part::Item, i), group->Items()[i]);
        EXPECT_EQ(b->top, first->top);
        EXPECT_GT(b->width, 0);
        // Entries may have gaps between them but must not overlap: each starts at or after the
        // right edge of the one before.
        if (i > 0) {
            EXPECT_GE(b->left, ft::PartRect(*group, ft::Part::Item, i - 1)->Right());
        }
        EXPECT_LE(b->Right(), group->Width());
    }
    // Valid indexes are 0 to 6, so 7 is the first without a rectangle.
    EXPECT_FALSE(ft::PartRect(*group, ft::Part::Item, 7));
}

TEST_F(RadioGroupTest, ClickOnlyWhenTheOperatorSelectsAnotherEntry) {
    ShowForm();
    group->SetItemIndex(2);
    EXPECT_TRUE(indexes.empty()) << "the program's choice raises no event";
    EXPECT_EQ(group->ItemIndex(), 2);

    ft::Click(*group, ft::Part::Item, 2);
    EXPECT_TRUE(indexes.empty()) << "the selected entry clicked again";
    ft::Click(*group, ft::Part::Item, 5);
    EXPECT_EQ(indexes, std::vector<int>{5});
    EXPECT_EQ(group->ItemIndex(), 5);
    EXPECT_TRUE(ft::HasFocus(*group, ft::Part::Item, 5)) << "the clicked entry has the focus";
    ft::Click(*group, ft::Part::Item, 5);
    EXPECT_EQ(indexes, std::vector<int>{5});
}

TEST_F(RadioGroupTest, ArrowKeysMoveTheSelection) {
    ShowForm();
    Focus(*group);
    ASSERT_TRUE(ft::HasFocus(*group, ft::Part::Item, 0)) << "the focus goes to the selected entry";
    ft::Press(ft::Key::Right);
    EXPECT_EQ(group->ItemIndex(), 1);
    ft::Press(ft::Key::Right);
    EXPECT_EQ(group->ItemIndex(), 2);
    ft::Press(ft::Key::Left);
    EXPECT_EQ(group->ItemIndex(), 1);
    // From entry 0: right to 1, right to 2, left to 1, with one event for each move.
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 1}));
    EXPECT_TRUE(ft::HasFocus(*group, ft::Part::Item, 1)) << "the focus follows the selection";
    ft::Press(ft::Key::Space);
    EXPECT_EQ(indexes.size(), 3u) << "space on the selected entry";
}

TEST_F(RadioGroupTest, NoEventWhileBeingBuiltAndDisabledGroupDisablesItsEntries) {
    // Entry 3 is selected first so that the click on 4 is a real change of selection.
    group->SetItemIndex(3);
    // A click the toolkit takes while the window is still being built (not yet created).
    ft::Click(*group, ft::Part::Item, 4);
    ASSERT_EQ(group->ItemIndex(), 4) << "the entry took the click";
    EXPECT_TRUE(indexes.empty()) << "events wait until the window is created";
    ShowForm();
    group->SetEnabled(false);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(ft::NativeUsable(*group, ft::Part::Item, i)) << "entry " << i;
    }
    ft::Click(*group, ft::Part::Item, 6);
    EXPECT_TRUE(indexes.empty());
    EXPECT_EQ(group->ItemIndex(), 4);
    group->SetEnabled(true);
    EXPECT_TRUE(ft::NativeUsable(*group, ft::Part::Item, 6));
    // The same click as above, now enabled. Its event is the only one of the test: neither the
    // early click nor the disabled one is delivered late.
    ft::Click(*group, ft::Part::Item, 6);
    EXPECT_EQ(indexes, std::vector<int>{6});
}

TEST_F(RadioGroupTest, ClearAndNoSelection) {
    group->SetItemIndex(-1);
    EXPECT_EQ(group->ItemIndex(), -1);
    group->Items().Clear();
    EXPECT_EQ(group->Items().Count(), 0);
    EXPECT_FALSE(ft::PartRect(*group, ft::Part::Item, 0)) << "no native entry is left";
    // An entry added to the emptied group does not become selected by itself.
    group->Items().Add("only");
    EXPECT_EQ(group->ItemIndex(), -1);
}

} // namespace

/*
 * Checks the radio group: how its entries are placed, which actions change the selection and which
 * of them raise OnClick. The fixture builds a group of seven entries whose handler notes the
 * selected index at each call, so the list of indexes shows both the number of events and their
 * order. Tests drive the real Qt buttons with mouse and keys and compare them with what the
 * program sets directly.
 */
#include "form_fixture.h"

#include <QAbstractButton>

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
        // The index is read inside the handler, so the recorded values also prove that the
        // selection has moved before the event is raised.
        group->OnClick = [this](TObject* sender) {
            EXPECT_EQ(sender, group);
            indexes.push_back(group->ItemIndex());
        };
    }
    // A point a quarter of the width from the left edge, at half height. Qt's radio buttons react
    // on their indicator and text, which a click in the middle of a wide button can miss. For a
    // width of 96 the centre is 47, and 47 - 24 = 23.
    QPoint Inside(int entry) const {
        return group->button(entry)->rect().center() - QPoint(group->button(entry)->width() / 4, 0);
    }

    TRadioGroup* group = nullptr;
    std::vector<int> indexes; // item index seen by each click handler
};

TEST_F(RadioGroupTest, SevenEntriesSideBySideInOneRow) {
    ShowForm();
    ASSERT_EQ(group->Items().Count(), 7);
    EXPECT_EQ(group->Items()[6], "INT. SEC");
    EXPECT_EQ(group->Columns(), 7);
    for (int i = 0; i < 7; ++i) {
        QAbstractButton* b = group->button(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->y(), group->button(0)->y()) << "entry " << i;
        EXPECT_GT(b->width(), 0);
        if (i > 0) {
            // An entry may touch its left neighbour but not overlap it.
            EXPECT_GE(b->x(), group->button(i - 1)->x() + group->button(i - 1)->width());
        }
        EXPECT_LE(b->geometry().right(), group->Width());
    }
    // Valid entries are 0 to 6; an index past the end gives null.
    EXPECT_EQ(group->button(7), nullptr);
}

// Unlike a spin edit's SetValue, SetItemIndex stays silent even after creation. A click counts
// only if it changes the selection, so clicking entry 5 twice leaves one event.
TEST_F(RadioGroupTest, ClickOnlyWhenTheOperatorSelectsAnotherEntry) {
    ShowForm();
    group->SetItemIndex(2);
    EXPECT_TRUE(indexes.empty()) << "the program's choice raises no event";
    EXPECT_EQ(group->ItemIndex(), 2);

    QTest::mouseClick(group->button(2), Qt::LeftButton, {}, Inside(2));
    EXPECT_TRUE(indexes.empty()) << "the selected entry clicked again";
    QTest::mouseClick(group->button(5), Qt::LeftButton, {}, Inside(5));
    EXPECT_EQ(indexes, std::vector<int>{5});
    EXPECT_EQ(group->ItemIndex(), 5);
    QTest::mouseClick(group->button(5), Qt::LeftButton, {}, Inside(5));
    EXPECT_EQ(indexes, std::vector<int>{5});
}

TEST_F(RadioGroupTest, ArrowKeysMoveTheSelection) {
    ShowForm();
    Focus(group->button(0));
    // Each key goes to the button selected by the one before, since the arrow keys move the
    // selection along with the focus. From 0, two steps right and one left give 1, 2, 1.
    QTest::keyClick(group->button(0), Qt::Key_Right);
    EXPECT_EQ(group->ItemIndex(), 1);
    QTest::keyClick(group->button(1), Qt::Key_Right);
    EXPECT_EQ(group->ItemIndex(), 2);
    QTest::keyClick(group->button(2), Qt::Key_Left);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 1}));
    QTest::keyClick(group->button(1), Qt::Key_Space);
    EXPECT_EQ(indexes.size(), 3u) << "space on the selected entry";
}

TEST_F(RadioGroupTest, NoEventWhileBeingBuiltAndDisabledGroupDisablesItsEntries) {
    group->SetItemIndex(3);
    // The click moves the selection from 3 to 4 although no event is raised, and showing the
    // window does not deliver it later. The index is still 4 after the click on the disabled
    // group.
    group->button(4)->click();
    EXPECT_TRUE(indexes.empty()) << "events wait until the window is created";
    ShowForm();
    group->SetEnabled(false);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(group->button(i)->isEnabled());
    }
    QTest::mouseClick(group->button(6), Qt::LeftButton, {}, Inside(6));
    EXPECT_TRUE(indexes.empty());
    EXPECT_EQ(group->ItemIndex(), 4);
    // The same click on entry 6 now works, so it was the disabled state that stopped it before.
    group->SetEnabled(true);
    EXPECT_TRUE(group->button(6)->isEnabled());
    QTest::mouseClick(group->button(6), Qt::LeftButton, {}, Inside(6));
    EXPECT_EQ(indexes, std::vector<int>{6});
}

TEST_F(RadioGroupTest, ClearAndNoSelection) {
    // An index of -1 means that no entry is selected. It survives clearing the list, and adding a
    // first entry afterwards does not select it.
    group->SetItemIndex(-1);
    EXPECT_EQ(group->ItemIndex(), -1);
    group->Items().Clear();
    EXPECT_EQ(group->Items().Count(), 0);
    EXPECT_EQ(group->button(0), nullptr);
    group->Items().Add("only");
    EXPECT_EQ(group->ItemIndex(), -1);
}

} // namespace

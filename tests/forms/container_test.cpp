/*
 * Checks how containers pass layout, enabling and keyboard order on to the controls inside them. A
 * fixture builds a two-level window before each layout test, with top strips and a filling box at
 * both levels, and the tests compare positions as created and after a resize. The enabling test
 * uses the same tree to tell a control's own state from whether it can be used now. The Tab test
 * starts from the plain form instead and records where the focus lands after each key. Steps that
 * depend on window events show the form first and wait for the effect.
 */
#include "form_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace {

// The shape of the tool's window: strips along the top, a filling box with strips of its own.
class LayoutTest : public FormTest {
protected:
    // The base SetUp must run first because it creates the form that the controls are built on.
    // The sizes given here already agree with the alignment: 57 + 64 = 121 is the top of the
    // filling box, and 604 - 121 = 483 is its height.
    void SetUp() override {
        FormTest::SetUp();
        form->SetClientSize(680, 604);
        panel = new TPanel(form.get());
        panel->SetBounds(0, 0, 680, 57);
        panel->SetAlign(alTop);
        // Created before the panel's strip though lower: alignment follows Top, not creation.
        results_holder = new TGroupBox(form.get());
        results_holder->SetBounds(0, 121, 680, 483);
        results_holder->SetAlign(alClient);
        radio = new TRadioGroup(form.get());
        radio->SetBounds(0, 57, 680, 64);
        radio->SetAlign(alTop);
        // Inside a group box the usable area starts 2 from the left and 15 from the top and ends 2
        // before the right and bottom. Hence the width 680 - 4 = 676, and the tops 15, 15 + 66 =
        // 81 and 81 + 73 = 154.
        settings = new TGroupBox(results_holder);
        settings->SetBounds(2, 15, 676, 66);
        settings->SetAlign(alTop);
        // The filling box is created before the second strip, so it must give up space to a strip
        // that arrives later. What remains is 483 - 2 - 154 = 327.
        results = new TGroupBox(results_holder);
        results->SetBounds(2, 154, 676, 327);
        results->SetAlign(alClient);
        receive = new TGroupBox(results_holder);
        receive->SetBounds(2, 81, 676, 73);
        receive->SetAlign(alTop);
        box = new TEdit(results);
        box->SetBounds(40, 24, 121, 21);
    }
    // Positions are relative to the direct parent, so a box inside results_holder reports 154 as
    // its top although it lies at 121 + 154 in the window.
    static QRect Geometry(const TControl* c) {
        return QRect(c->Left(), c->Top(), c->Width(), c->Height());
    }

    // The fixture deletes none of these itself; TearDown resets the form alone, so they must not
    // be used after that.
    TPanel* panel = nullptr;
    TRadioGroup* radio = nullptr;
    TGroupBox* results_holder = nullptr;
    TGroupBox* settings = nullptr;
    TGroupBox* receive = nullptr;
    TGroupBox* results = nullptr;
    TEdit* box = nullptr;
};

TEST_F(LayoutTest, AlignedControlsFillTheWindowAsDefined) {
    EXPECT_EQ(Geometry(panel), QRect(0, 0, 680, 57));
    EXPECT_EQ(Geometry(radio), QRect(0, 57, 680, 64));
    EXPECT_EQ(Geometry(results_holder), QRect(0, 121, 680, 483));
    EXPECT_EQ(Geometry(settings), QRect(2, 15, 676, 66));
    EXPECT_EQ(Geometry(receive), QRect(2, 81, 676, 73));
    EXPECT_EQ(Geometry(results), QRect(2, 154, 676, 327));
    EXPECT_EQ(Geometry(box), QRect(40, 24, 121, 21));
}

// The new sizes follow from the same insets. The outer box gets 700 - 121 = 579 in height, the
// inner ones get 900 - 4 = 896 in width, and the innermost filling box gets 579 - 2 - 154 = 423 in
// height.
TEST_F(LayoutTest, ResizeOfTheShownWindowRealignsEveryLevel) {
    ShowForm();
    form->widget()->resize(900, 700); // as the operator drags the border
    // The resize reaches the form through events, so the geometry may be read only once the form
    // reports the new size.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->ClientWidth() == 900; }, 2000));
    EXPECT_EQ(Geometry(panel), QRect(0, 0, 900, 57));
    EXPECT_EQ(Geometry(radio), QRect(0, 57, 900, 64));
    EXPECT_EQ(Geometry(results_holder), QRect(0, 121, 900, 579));
    EXPECT_EQ(Geometry(settings), QRect(2, 15, 896, 66));
    EXPECT_EQ(Geometry(receive), QRect(2, 81, 896, 73));
    EXPECT_EQ(Geometry(results), QRect(2, 154, 896, 423));
    EXPECT_EQ(Geometry(box), QRect(40, 24, 121, 21)) << "others keep their place";

    // The two strips need 57 + 64 = 121 but only 100 is there. The remainder would be -21, and the
    // filling box must stop at 0.
    form->widget()->resize(300, 100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->ClientHeight() == 100; }, 2000));
    EXPECT_EQ(Geometry(panel), QRect(0, 0, 300, 57));
    EXPECT_EQ(results_holder->Height(), 0) << "nothing left to fill";
}

// Enabled() reports what was set on the control itself, while Usable() also depends on the
// containers around it. Two edits are disabled on their own beforehand, at different places in the
// tree, to show that enabling a container does not overwrite them.
TEST_F(LayoutTest, DisablingAContainerKeepsTheOwnStatesInside) {
    auto* on = new TEdit(settings);
    auto* off = new TEdit(settings);
    off->SetEnabled(false);
    auto* deep_off = new TEdit(results);
    deep_off->SetEnabled(false);
    ShowForm();

    results_holder->SetEnabled(false);
    EXPECT_FALSE(results_holder->Enabled());
    EXPECT_TRUE(on->Enabled()) << "own state";
    EXPECT_FALSE(on->Usable());
    EXPECT_FALSE(on->editor()->isEnabled());
    EXPECT_FALSE(box->Usable());
    QTest::mouseClick(on->editor(), Qt::LeftButton);
    QTest::keyClicks(on->editor(), "12");
    EXPECT_EQ(on->Text(), "") << "unusable inside a disabled container";

    // The inner box is disabled while the outer one still is, then the outer one is enabled. This
    // order shows that each level counts separately: the edit in settings stays blocked while the
    // one in results is usable again.
    settings->SetEnabled(false);
    results_holder->SetEnabled(true);
    EXPECT_FALSE(on->Usable()) << "its own container is still disabled";
    EXPECT_TRUE(box->Usable());
    settings->SetEnabled(true);
    EXPECT_TRUE(on->Usable());
    EXPECT_TRUE(on->editor()->isEnabled());
    EXPECT_FALSE(off->Enabled());
    EXPECT_FALSE(off->editor()->isEnabled()) << "enabling gives back the own state";
    EXPECT_FALSE(deep_off->Usable());
    EXPECT_TRUE(results->Usable());

    // Typing the same keys as before, now with success, shows that the earlier empty text came
    // from the disabled container.
    Focus(on->editor());
    QTest::keyClicks(on->editor(), "12");
    EXPECT_EQ(on->Text(), "12");
}

// Keyboard order among siblings, whatever order the program gave the positions in, and
// containers in their place in the parent's order.
TEST_F(FormTest, TabKeyFollowsTheTabOrderOfSiblingsAndContainers) {
    auto* a = new TEdit(form.get());
    auto* group = new TGroupBox(form.get());
    auto* b = new TEdit(form.get());
    auto* g1 = new TSpinEdit(group);
    auto* g0 = new TComboBox(group);
    auto* c = new TButton(form.get());
    auto* radio = new TRadioGroup(form.get());
    for (const char* e : {"NONE", "START UP", "START DOWN"}) {
        radio->Items().Add(e);
    }
    // With an entry selected, the group's Tab stop is known to be button(1).
    radio->SetItemIndex(1);
    radio->SetTabOrder(4);
    a->SetName("a");
    b->SetName("b");
    c->SetName("c");
    g0->SetName("g0");
    g1->SetName("g1");
    // Given out of order, and one position given twice.
    c->SetTabOrder(3);
    // The last positions given are a 0, group 1, b 2, c 3 and radio 4, with g0 0 and g1 1 inside
    // the group. Put in line, that is a, g0, g1, b, c, radio.
    g1->SetTabOrder(1);
    a->SetTabOrder(2);
    a->SetTabOrder(0);
    b->SetTabOrder(2);
    group->SetTabOrder(1);
    g0->SetTabOrder(0);
    ShowForm();

    Focus(a->editor());
    std::vector<QWidget*> seen;
    for (int i = 0; i < 6; ++i) {
        // The key goes to whichever widget has the focus at that moment, so each step continues
        // from the previous one. Starting at a, the sixth Tab comes back to a, and the Backtab
        // after the loop must return to the radio group.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(QApplication::focusWidget());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    seen.push_back(QApplication::focusWidget());
    // The radio group is one stop, at its selected entry; the order wraps both ways.
    const std::vector<QWidget*> expected = {g0->widget(),    g1->editor(),     b->editor(),
                                            c->widget(),     radio->button(1), a->editor(),
                                            radio->button(1)};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i], expected[i])
            << "Tab " << i + 1 << " went to "
            << (seen[i] ? seen[i]->metaObject()->className() : "nothing");
    }
}

} // namespace

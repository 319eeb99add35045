/*
 * Tests how aligned controls share out a window, how disabling a container affects the controls
 * inside it, and in which order Tab visits controls. LayoutTest builds two levels of aligned
 * controls and compares the bounds each control reports with those of its native control. Strips
 * aligned to the top keep their height, and the client-aligned box takes what is left. The Tab
 * test needs none of these controls and builds its own on the plain form.
 */
#include "form_fixture.h"

#include <vector>

namespace {

// The shape of the tool's window: strips along the top, a filling box with strips of its own.
class LayoutTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        form->SetClientSize(680, 604);
        panel = new TPanel(form.get());
        panel->SetBounds(0, 0, 680, 57);
        panel->SetAlign(alTop);
        // Created before the panel's strip though lower: alignment follows Top, not creation.
        results_holder = new TGroupBox(form.get());
        // The two strips above take 57 + 64 = 121 of the height, which leaves 604 - 121 = 483 for
        // this box.
        results_holder->SetBounds(0, 121, 680, 483);
        results_holder->SetAlign(alClient);
        radio = new TRadioGroup(form.get());
        radio->SetBounds(0, 57, 680, 64);
        radio->SetAlign(alTop);
        settings = new TGroupBox(results_holder);
        // Positions inside the box are relative to it. Its frame takes 2 at the sides and bottom
        // and 15 at the top: the width is 680 - 4 = 676, the strips end at 15 + 66 + 73 = 154, and
        // 483 - 154 - 2 = 327 remains for results.
        settings->SetBounds(2, 15, 676, 66);
        settings->SetAlign(alTop);
        results = new TGroupBox(results_holder);
        results->SetBounds(2, 154, 676, 327);
        results->SetAlign(alClient);
        receive = new TGroupBox(results_holder);
        receive->SetBounds(2, 81, 676, 73);
        receive->SetAlign(alTop);
        box = new TEdit(results);
        box->SetBounds(40, 24, 121, 21);
        // ExpectAt prints these names, so a failure tells which control is out of place.
        panel->SetName("panel");
        results_holder->SetName("results_holder");
        radio->SetName("radio");
        settings->SetName("settings");
        results->SetName("results");
        receive->SetName("receive");
        box->SetName("box");
    }
    // Where the control says it is, and where its native control is.
    static void ExpectAt(const TControl* c, const ft::Rect& expected) {
        EXPECT_EQ((ft::Rect{c->Left(), c->Top(), c->Width(), c->Height()}), expected) << c->Name();
        EXPECT_EQ(ft::NativeRect(*c), expected) << c->Name() << " natively";
    }

    TPanel* panel = nullptr;
    TRadioGroup* radio = nullptr;
    TGroupBox* results_holder = nullptr;
    TGroupBox* settings = nullptr;
    TGroupBox* receive = nullptr;
    TGroupBox* results = nullptr;
    TEdit* box = nullptr;
};

// The form is not shown here: the layout must already hold while the window is being built, and
// aligning must leave bounds that fit as they are.
TEST_F(LayoutTest, AlignedControlsFillTheWindowAsDefined) {
    ExpectAt(panel, {0, 0, 680, 57});
    ExpectAt(radio, {0, 57, 680, 64});
    ExpectAt(results_holder, {0, 121, 680, 483});
    ExpectAt(settings, {2, 15, 676, 66});
    ExpectAt(receive, {2, 81, 676, 73});
    ExpectAt(results, {2, 154, 676, 327});
    ExpectAt(box, {40, 24, 121, 21});
}

TEST_F(LayoutTest, ResizeOfTheShownWindowRealignsEveryLevel) {
    ShowForm();
    ft::ResizeByOperator(*form, 900, 700);
    // The new size may arrive some time after the request, so the bounds are read only once the
    // form reports it.
    ASSERT_TRUE(ft::WaitUntil([this] { return form->ClientWidth() == 900; }, 2000));
    ExpectAt(panel, {0, 0, 900, 57});
    ExpectAt(radio, {0, 57, 900, 64});
    // The fill box gets 700 - 121 = 579. Inside it the width is 900 - 4 = 896, and results gets
    // 579 - 154 - 2 = 423.
    ExpectAt(results_holder, {0, 121, 900, 579});
    ExpectAt(settings, {2, 15, 896, 66});
    ExpectAt(receive, {2, 81, 896, 73});
    ExpectAt(results, {2, 154, 896, 423});
    ExpectAt(box, {40, 24, 121, 21}); // not aligned: keeps its place

    ft::ResizeByOperator(*form, 300, 100);
    ASSERT_TRUE(ft::WaitUntil([this] { return form->ClientHeight() == 100; }, 2000));
    ExpectAt(panel, {0, 0, 300, 57});
    // The strips need 121 of a height of only 100, so the rest would be -21; it is held at 0.
    EXPECT_EQ(results_holder->Height(), 0) << "nothing left to fill";
}

TEST_F(LayoutTest, DisablingAContainerKeepsTheOwnStatesInside) {
    auto* on = new TEdit(settings);
    auto* off = new TEdit(settings);
    off->SetEnabled(false);
    auto* deep_off = new TEdit(results);
    deep_off->SetEnabled(false);
    ShowForm();

    // Enabled is the control's own flag, while Usable also needs every container around it to be
    // enabled. Disabling the outer box therefore changes Usable two levels down and leaves each
    // Enabled as it was.
    results_holder->SetEnabled(false);
    EXPECT_FALSE(results_holder->Enabled());
    EXPECT_TRUE(on->Enabled()) << "own state";
    EXPECT_FALSE(on->Usable());
    EXPECT_FALSE(ft::NativeUsable(*on));
    EXPECT_FALSE(box->Usable());
    ft::Click(*on);
    EXPECT_FALSE(ft::HasFocus(*on)) << "a click does not focus it";
    ft::Type("12");
    EXPECT_EQ(on->Text(), "") << "unusable inside a disabled container";

    // The inner box is disabled before the outer one is enabled again. That leaves one disabled
    // container around on and none around box, which sits in results.
    settings->SetEnabled(false);
    results_holder->SetEnabled(true);
    EXPECT_FALSE(on->Usable()) << "its own container is still disabled";
    EXPECT_TRUE(box->Usable());
    settings->SetEnabled(true);
    EXPECT_TRUE(on->Usable());
    EXPECT_TRUE(ft::NativeUsable(*on));
    EXPECT_FALSE(off->Enabled());
    EXPECT_FALSE(ft::NativeUsable(*off)) << "enabling gives back the own state";
    EXPECT_FALSE(deep_off->Usable());
    EXPECT_TRUE(results->Usable());

    Focus(*on);
    ft::Type("12");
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
    radio->SetItemIndex(1);
    radio->SetTabOrder(4);
    a->SetName("a");
    b->SetName("b");
    c->SetName("c");
    g0->SetName("g0");
    g1->SetName("g1");
    // Given out of order, and one position given twice.
    c->SetTabOrder(3);
    g1->SetTabOrder(1);
    a->SetTabOrder(2);
    // a moves from 2 to 0 before b is given 2. The final order is a, group, b, c, radio at 0 to 4,
    // with g0 before g1 inside the group, the reverse of their creation.
    a->SetTabOrder(0);
    b->SetTabOrder(2);
    group->SetTabOrder(1);
    g0->SetTabOrder(0);
    ShowForm();

    Focus(*a);
    std::vector<const TControl*> seen;
    std::vector<bool> on_selected_entry; // for the radio group's stops
    const auto note = [&] {
        seen.push_back(ft::FocusedControl());
        on_selected_entry.push_back(ft::HasFocus(*radio, ft::Part::Item, 1));
    };
    // Six Tabs from a pass g0, g1, b, c and radio and wrap to a; Shift+Tab then wraps back to
    // radio.
    for (int i = 0; i < 6; ++i) {
        ft::Press(ft::Key::Tab);
        note();
    }
    ft::Press(ft::Key::ShiftTab);
    note();
    // The radio group is one stop, at its selected entry; the order wraps both ways.
    const std::vector<const TControl*> expected = {g0, g1, b, c, radio, a, radio};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i], expected[i])
            << "Tab " << i + 1 << " went to " << (seen[i] ? seen[i]->Name() : "nothing");
        // Focus must be on entry 1 exactly when the stop is the radio group, which is the fifth
        // and the seventh key press.
        EXPECT_EQ(on_selected_entry[i], expected[i] == radio) << "Tab " << i + 1;
    }
}

} // namespace

#include "form_fixture.h"

#include <functional>

namespace {

class ButtonTest : public FormTest {
protected:
    void SetUp() override {
        // Has to come first, since the controls below are built on the form.
        FormTest::SetUp();
        spin = new TSpinEdit(form.get());
        spin->SetBounds(10, 10, 57, 22);
        spin->SetMinValue(1);
        spin->SetMaxValue(32);
        spin->SetTabOrder(0);
        group = new TGroupBox(form.get());
        group->SetBounds(10, 50, 300, 80);
        group->SetTabOrder(1);
        // The group box is the button's parent, so disabling the group must also stop the button.
        button = new TButton(group);
        button->SetBounds(88, 24, 75, 25);
        button->SetCaption("START");
        button->OnClick = [this](TObject* sender) {
            EXPECT_EQ(sender, button);
            values_seen.push_back(spin->Value());
        };
    }
    TSpinEdit* spin = nullptr;
    TGroupBox* group = nullptr;
    TButton* button = nullptr;
    std::vector<int32_t> values_seen; // the spin edit's value when each click ran
};

TEST_F(ButtonTest, ClickByMouseSpaceAndEnterWhileFocused) {
    ShowForm();
    EXPECT_EQ(button->Caption(), "START");
    EXPECT_EQ(ft::Text(*button), "START");
    ft::Click(*button);
    EXPECT_EQ(values_seen.size(), 1u);
    Focus(*button);
    ft::Press(ft::Key::Space);
    EXPECT_EQ(values_seen.size(), 2u);
    ft::Press(ft::Key::Enter);
    EXPECT_EQ(values_seen.size(), 3u);
    ft::Press(ft::Key::KeypadEnter);
    EXPECT_EQ(values_seen.size(), 4u);
    ft::Type("a");
    EXPECT_EQ(values_seen.size(), 4u);
}

TEST_F(ButtonTest, LeavingASpinEditForTheButtonClampsBeforeTheClick) {
    ShowForm();
    Focus(*spin);
    spin->SetText("");
    ft::Type("40");
    ft::Click(*button);
    EXPECT_EQ(values_seen, std::vector<int32_t>{32}) << "a mouse click takes the focus first";

    Focus(*spin);
    spin->SetText("");
    ft::Type("0");
    button->Click();
    EXPECT_EQ(values_seen, (std::vector<int32_t>{32, 1})) << "and so does Click()";
    EXPECT_TRUE(ft::HasFocus(*button));
}

TEST_F(ButtonTest, AnUnusableButtonDoesNothing) {
    ShowForm();
    group->SetEnabled(false);
    button->Click();
    ft::Click(*button);
    EXPECT_TRUE(values_seen.empty());
    group->SetEnabled(true);
    button->SetEnabled(false);
    button->Click();
    EXPECT_TRUE(values_seen.empty());
    button->SetEnabled(true);
    button->Click();
    EXPECT_EQ(values_seen.size(), 1u);
}

TEST_F(ButtonTest, ClickOnAHiddenWindowStillTakesTheFocusFromTheField) {
    // Created, never shown: Qt moves no focus with events there, the spin edit must clamp all
    // the same when the program clicks.
    form->DoCreate();
    // Whether the toolkit of a hidden window moves the focus now or only notes the field as the
    // one to have it, the click must make the field let go of it.
    (void)ft::Focus(*spin, 0);
    spin->SetText("99");
    button->Click();
    EXPECT_EQ(values_seen, std::vector<int32_t>{32});
}

TEST(DecimalSeparatorC, FullStopWhenTheLocaleNamesNoOther) {
    // This executable runs with LC_ALL=C.
    EXPECT_EQ(DecimalSeparator(), ".");
}

} // namespace

namespace {

// A control that holds the focus and becomes disabled hands it to no other control: a digit
// typed next reaches no field, and Tab goes on from the disabled control.
TEST_F(FormTest, DisablingTheFocusedControlLeavesTheFocusWithTheWindow) {
    auto* start = new TButton(form.get());
    start->SetBounds(10, 10, 75, 25);
    start->SetTabOrder(0);
    start->OnClick = [start](TObject*) { start->SetEnabled(false); };
    auto* settings = new TGroupBox(form.get());
    settings->SetBounds(10, 50, 200, 60);
    settings->SetTabOrder(1);
    auto* count = new TSpinEdit(settings);
    count->SetBounds(10, 20, 57, 22);
    count->SetMinValue(1);
    count->SetMaxValue(32);
    count->SetValue(4);
    auto* delay = new TSpinEdit(form.get());
    delay->SetBounds(10, 120, 121, 22);
    delay->SetTabOrder(2);
    delay->SetValue(1000000);
    ShowForm();

    struct Case {
        const char* what;
        std::function<void()> focus_and_disable;
        std::function<void()> enable_again;
        const TControl* after_tab;
    };
    const Case cases[] = {
        {"a button disabling itself when clicked", [&] { ft::Click(*start); },
         [&] { start->SetEnabled(true); }, count},
        {"the container of the focused field disabled",
         [&] {
             Focus(*count);
             settings->SetEnabled(false);
         },
         [&] { settings->SetEnabled(true); }, delay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.focus_and_disable();
        EXPECT_EQ(ft::FocusedControl(), nullptr) << "another control took the focus";
        EXPECT_TRUE(ft::IsActive(*form));
        ft::Type("5");
        EXPECT_EQ(delay->Text(), "1000000");
        EXPECT_EQ(count->Text(), "4");
        ft::Press(ft::Key::Tab);
        EXPECT_EQ(ft::FocusedControl(), c.after_tab) << "Tab goes on from there";
        c.enable_again();
    }
}

} // namespace

/*
 * Tests the life of a form: creation, showing, closing, destruction and the application loop. The
 * creation handler runs once, before the window is visible, and a close request from the program,
 * the caption or the keyboard goes through OnClose, which can change the action. Handlers must
 * stay silent while a form is destroyed and afterwards. Most tests use the fixture's form; the
 * lifecycle test builds a subclass and the loop test has the application create its main form.
 */
#include "form_fixture.h"

namespace {

// A window built like the tool's: controls with values in the constructor, a creation handler.
class BuiltForm : public TForm {
public:
    BuiltForm() {
        spin = new TSpinEdit(this);
        spin->SetMinValue(1);
        spin->SetMaxValue(32);
        // Set before SetValue so that a change raised during building would be counted; the test
        // expects none.
        spin->OnChange = [this](TObject*) { ++changes; };
        spin->SetValue(4);
        OnCreate = [this](TObject* sender) {
            EXPECT_EQ(sender, this);
            EXPECT_FALSE(ft::Visible(*this)) << "creation comes before the window is shown";
            ++creations;
        };
    }
    TSpinEdit* spin;
    int creations = 0;
    int changes = 0;
};

TEST(FormLifecycle, OnCreateRunsOnceBeforeTheWindowIsShown) {
    BuiltForm form;
    EXPECT_EQ(form.creations, 0);
    form.DoCreate();
    EXPECT_EQ(form.creations, 1);
    form.Show();
    // Creation already ran before Show, so neither Show nor this second call may run the handler
    // again.
    form.DoCreate();
    EXPECT_EQ(form.creations, 1);
    EXPECT_EQ(form.changes, 0) << "the building raised no change";
    // Once the form is created, a value written by the program does raise OnChange, unlike a write
    // to a combo box.
    form.spin->SetValue(5);
    EXPECT_EQ(form.changes, 1);

    BuiltForm shown_first;
    shown_first.Show();
    EXPECT_EQ(shown_first.creations, 1) << "Show creates a form nobody created";
    EXPECT_TRUE(ft::Visible(shown_first));
}

TEST_F(FormTest, CaptionAndClientSize) {
    form->SetCaption("LTR11 and 021 synch test.....");
    form->SetBounds(204, 286, 688, 631);
    // Comes after SetBounds so that its 680 by 604 decides the size; the position 204, 286 from
    // SetBounds stays.
    form->SetClientSize(680, 604);
    ShowForm();
    EXPECT_EQ(form->Caption(), "LTR11 and 021 synch test.....");
    EXPECT_EQ(ft::Text(*form), "LTR11 and 021 synch test.....") << "the title bar";
    EXPECT_EQ(form->ClientWidth(), 680);
    EXPECT_EQ(form->ClientHeight(), 604);
    EXPECT_EQ(ft::ClientSize(*form), (ft::Size{680, 604}));
    EXPECT_EQ(form->Left(), 204);
    EXPECT_EQ(form->Top(), 286);
    EXPECT_EQ(ft::OuterRect(*form).left, 204) << "the frame's left edge on the screen";
    EXPECT_EQ(ft::OuterRect(*form).top, 286);
}

TEST_F(FormTest, OnCloseDecidesWhetherTheWindowCloses) {
    std::vector<TCloseAction> seen;
    TCloseAction answer = caNone;
    form->OnClose = [&](TObject* sender, TCloseAction& action) {
        EXPECT_EQ(sender, form.get());
        // Stores the action as proposed, before the answer overwrites it. That is why seen holds
        // caHide even for the requests answered with caNone.
        seen.push_back(action);
        action = answer;
    };
    ShowForm();
    form->Close();
    EXPECT_TRUE(ft::Visible(*form)) << "caNone keeps the window open";
    ft::RequestClose(*form); // as the caption's close button asks
    EXPECT_TRUE(ft::Visible(*form));
    ft::Press(ft::Key::AltF4); // the keyboard's request
    EXPECT_TRUE(ft::Visible(*form));
    answer = caHide;
    ft::RequestClose(*form);
    EXPECT_FALSE(ft::Visible(*form));
    EXPECT_EQ(seen, (std::vector<TCloseAction>{caHide, caHide, caHide, caHide}));

    // A hidden form can be shown again, and closing it asks the handler once more, the fifth call.
    ShowForm();
    ft::Press(ft::Key::AltF4);
    EXPECT_FALSE(ft::Visible(*form));
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(FormTest, DestroyingAFormWithEventsStillQueuedIsSafe) {
    auto* spin = new TSpinEdit(form.get());
    auto* combo = new TComboBox(form.get());
    auto* button = new TButton(form.get());
    combo->Items().Add("a");
    int events = 0;
    spin->OnChange = [&](TObject*) { ++events; };
    combo->OnChange = [&](TObject*) { ++events; };
    button->OnClick = [&](TObject*) { ++events; };
    ShowForm();
    Focus(*spin);
    ft::Type("7");
    // The baseline is taken after the typed "7", so only calls made from here on can make the
    // final check fail.
    const int before = events;
    // Input and repaints queued for every control, then the form goes before they are handled.
    for (const TControl* c : std::vector<const TControl*>{spin, combo, button}) {
        ft::PostKeyText(*c, "1");
        ft::PostRepaint(*c);
    }
    ft::PostCloseRequest(*form);
    // The posted input is still queued when the form goes. The counter is a local that outlives
    // the form, so a late handler call would show up in it.
    form.reset();
    ft::ProcessEvents();
    ft::ProcessFor(20);
    EXPECT_EQ(events, before) << "no handler of a destroyed form runs";
}

TEST_F(FormTest, NoHandlerRunsWhileTheFormIsTornDown) {
    // Focus moving between controls as they go would clamp a spin edit and raise its change.
    auto* first = new TSpinEdit(form.get());
    auto* second = new TSpinEdit(form.get());
    first->SetMinValue(1);
    first->SetMaxValue(2);
    int events = 0;
    first->OnChange = [&](TObject*) { ++events; };
    second->OnChange = [&](TObject*) { ++events; };
    ShowForm();
    Focus(*first);
    // "9" lies above the maximum of 2 and is left unclamped while the field has the focus. Losing
    // the focus during destruction would therefore change the value and could raise a second
    // event.
    ft::Type("9");
    ASSERT_EQ(events, 1);
    form.reset();
    EXPECT_EQ(events, 1);
}

TEST(ApplicationLoop, RunShowsTheMainFormAndReturnsWhenItCloses) {
    TForm* main = nullptr;
    Application.CreateForm(main);
    ASSERT_EQ(Application.MainForm(), main);
    int ticks = 0;
    auto* timer = new TTimer(main);
    timer->SetInterval(10);
    timer->OnTimer = [&](TObject*) {
        if (++ticks == 3) {
            // Closing the main form is what ends Run, so the loop must return after the third
            // tick.
            main->Close();
        }
    };
    // Never hang the suite: a second form's timer ends the loop after 10 s.
    TForm guard_form;
    auto* guard = new TTimer(&guard_form);
    guard->SetInterval(10000);
    bool guard_fired = false;
    guard->OnTimer = [&](TObject*) {
        // The flag tells a loop ended by the guard from one ended by the main form, since Run
        // returns in both cases.
        guard_fired = true;
        Application.Terminate();
    };
    Application.Run();
    EXPECT_EQ(ticks, 3) << "the loop ran until the main form closed";
    EXPECT_FALSE(ft::Visible(*main));
    EXPECT_FALSE(guard_fired);
    delete timer; // the main form outlives the test; its handler's captures do not
}

} // namespace

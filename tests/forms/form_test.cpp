/*
 * Checks the life of a form: building, creation, showing, closing, destruction and the application
 * loop that runs around it. Handlers count their calls, so the tests can tell whether an event
 * came once, too early or after the form was gone. Control changes raise no event until the form
 * is created, which happens through DoCreate or, failing that, through Show. A form that closes
 * asks its OnClose handler first, and the main form's closing ends the loop.
 */
#include "form_fixture.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

namespace {

// A window built like the tool's: controls with values in the constructor, a creation handler.
class BuiltForm : public TForm {
public:
    // OnChange is set before the value on purpose: a change event raised during building would be
    // counted and show up in the test.
    BuiltForm() {
        spin = new TSpinEdit(this);
        spin->SetMinValue(1);
        spin->SetMaxValue(32);
        spin->OnChange = [this](TObject*) { ++changes; };
        spin->SetValue(4);
        OnCreate = [this](TObject* sender) {
            EXPECT_EQ(sender, this);
            EXPECT_FALSE(widget()->isVisible()) << "creation comes before the window is shown";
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
    // Neither Show nor another DoCreate may repeat the creation handler once it has run.
    form.DoCreate();
    EXPECT_EQ(form.creations, 1);
    EXPECT_EQ(form.changes, 0) << "the building raised no change";
    // After creation a value set by the program does raise OnChange, so the 0 before this line
    // comes from the form's state and not from a missing handler.
    form.spin->SetValue(5);
    EXPECT_EQ(form.changes, 1);

    BuiltForm shown_first;
    shown_first.Show();
    EXPECT_EQ(shown_first.creations, 1) << "Show creates a form nobody created";
    EXPECT_TRUE(shown_first.widget()->isVisible());
}

TEST_F(FormTest, CaptionAndClientSize) {
    form->SetCaption("LTR11 and 021 synch test.....");
    // The client size is set after the bounds and decides the result: 680 by 604 inside, whatever
    // 688 by 631 gave before.
    form->SetBounds(204, 286, 688, 631);
    form->SetClientSize(680, 604);
    ShowForm();
    EXPECT_EQ(form->Caption(), "LTR11 and 021 synch test.....");
    EXPECT_EQ(Str(form->widget()->windowTitle()), "LTR11 and 021 synch test.....");
    EXPECT_EQ(form->ClientWidth(), 680);
    EXPECT_EQ(form->ClientHeight(), 604);
}

// The handler receives caHide as the proposed action and may replace it. It records the proposal
// before overwriting it, which shows that a caNone from one request is not carried over to the
// next.
TEST_F(FormTest, OnCloseDecidesWhetherTheWindowCloses) {
    std::vector<TCloseAction> seen;
    TCloseAction answer = caNone;
    form->OnClose = [&](TObject* sender, TCloseAction& action) {
        EXPECT_EQ(sender, form.get());
        seen.push_back(action);
        action = answer;
    };
    ShowForm();
    form->Close();
    EXPECT_TRUE(form->widget()->isVisible()) << "caNone keeps the window open";
    // The window system's close request, as the caption's close button sends it.
    form->widget()->windowHandle()->close();
    EXPECT_TRUE(form->widget()->isVisible());
    QTest::keyClick(form->widget(), Qt::Key_F4, Qt::AltModifier); // the keyboard's request
    EXPECT_TRUE(form->widget()->isVisible());
    answer = caHide;
    form->widget()->windowHandle()->close();
    EXPECT_FALSE(form->widget()->isVisible());
    // Four requests came so far: Close(), the window handle twice and Alt+F4 once. Each asked the
    // handler exactly once.
    EXPECT_EQ(seen, (std::vector<TCloseAction>{caHide, caHide, caHide, caHide}));

    // A form closed with caHide still exists, so it can be shown and closed again; that is the
    // fifth request.
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->widget()));
    QTest::keyClick(form->widget(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form->widget()->isVisible());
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
    Focus(spin->editor());
    QTest::keyClicks(spin->editor(), "7");
    // The typed 7 may raise events of its own, so the count is taken after it and before anything
    // is queued.
    const int before = events;
    // Input and repaints queued for every control, then the form goes before they are handled.
    for (QWidget* w : std::vector<QWidget*>{spin->editor(), combo->editor(), button->widget()}) {
        // Qt takes ownership of a posted event and deletes it, so it has to be allocated with new.
        // Events still pending for an object are dropped when that object is destroyed.
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_1, {}, "1"));
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_1, {}, "1"));
        w->update();
    }
    QCoreApplication::postEvent(form->widget(), new QCloseEvent);
    form.reset();
    // Both calls give leftover events a chance to be delivered; without them the count could not
    // change and the test would prove nothing.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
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
    Focus(first->editor());
    // The 9 is outside 1 to 2 and has raised one change already. Correcting it during the teardown
    // would raise a second one.
    QTest::keyClicks(first->editor(), "9");
    ASSERT_EQ(events, 1);
    form.reset();
    EXPECT_EQ(events, 1);
}

TEST(ApplicationLoop, RunShowsTheMainFormAndReturnsWhenItCloses) {
    TForm* main = nullptr;
    // CreateForm stores the new form in the pointer passed to it, and the first form becomes the
    // main form.
    Application.CreateForm(main);
    ASSERT_EQ(Application.MainForm(), main);
    int ticks = 0;
    auto* timer = new TTimer(main);
    timer->SetInterval(10);
    timer->OnTimer = [&](TObject*) {
        // Closing on the third tick shows that the loop was handling timers before it ended.
        if (++ticks == 3) {
            main->Close();
        }
    };
    QTimer guard; // never hang the suite
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { Application.Terminate(); });
    guard.start(10000);
    Application.Run();
    EXPECT_EQ(ticks, 3) << "the loop ran until the main form closed";
    EXPECT_FALSE(main->widget()->isVisible());
    // A single-shot timer is inactive once it has fired. Still being active means that the loop
    // ended through the main form and not through the guard.
    EXPECT_TRUE(guard.isActive());
    delete timer; // the main form outlives the test; its handler's captures do not
}

} // namespace

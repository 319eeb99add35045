/*
 * Checks that a timer ticks from the event loop only, obeys Enabled, and stops for good when its
 * form is destroyed.
 */
#include "form_fixture.h"

#include <QElapsedTimer>

namespace {

using TimerTest = FormTest;

TEST_F(TimerTest, TicksOnlyFromTheRunningLoopWhileEnabled) {
    auto* timer = new TTimer(form.get());
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000);
    int ticks = 0;
    timer->OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        ++ticks;
    };
    timer->SetInterval(20);
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 60) {
    } // no loop runs: no tick however long it takes
    EXPECT_EQ(ticks, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));

    timer->SetEnabled(false);
    const int stopped = ticks;
    // 100 ms is five intervals of 20 ms, enough for a timer still running to show.
    QTest::qWait(100);
    EXPECT_EQ(ticks, stopped);
    timer->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > stopped; }, 5000));
}

TEST_F(TimerTest, TheFormDestroysItsTimers) {
    int ticks = 0;
    auto* timer = new TTimer(form.get());
    // At 1 ms a timer that outlived the form would tick many times in the 30 ms wait below.
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject*) { ++ticks; };
    auto* gone = new TTimer(form.get());
    delete gone; // a timer deleted by hand leaves its form
    form.reset();
    QTest::qWait(30);
    EXPECT_EQ(ticks, 0);
}

} // namespace

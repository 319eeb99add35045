/*
 * Tests that a form's timer ticks only while events are processed and it is enabled, and that it
 * ends with its form. Ticks are counted in a local variable.
 */
#include "form_fixture.h"

#include <chrono>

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
    // Three intervals of 20 ms pass here, so a tick that needed no loop would show.
    const auto busy_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < busy_until) {
    } // no loop runs: no tick however long it takes
    EXPECT_EQ(ticks, 0);
    ASSERT_TRUE(ft::WaitUntil([&] { return ticks >= 3; }, 5000));

    timer->SetEnabled(false);
    const int stopped = ticks;
    ft::ProcessFor(100);
    EXPECT_EQ(ticks, stopped);
    timer->SetEnabled(true);
    ASSERT_TRUE(ft::WaitUntil([&] { return ticks > stopped; }, 5000));
}

TEST_F(TimerTest, TheFormDestroysItsTimers) {
    int ticks = 0;
    auto* timer = new TTimer(form.get());
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject*) { ++ticks; };
    auto* gone = new TTimer(form.get());
    delete gone; // a timer deleted by hand leaves its form
    // Destroyed before any events are processed, so even a 1 ms timer must never have ticked.
    form.reset();
    ft::ProcessFor(30);
    EXPECT_EQ(ticks, 0);
}

} // namespace

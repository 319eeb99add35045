/*
 * Checks that an exception leaving an event handler ends as a message in the error box and that
 * the program goes on. The fixture replaces the modal box with a function that collects the
 * messages in boxes, so tests can compare texts and order with no window to answer. The last test
 * puts the standard box back and reads it through the driver.
 */
#include "form_fixture.h"

namespace {

class DispatchTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Application.SetErrorBox([this](const std::string& message) { boxes.push_back(message); });
    }
    void TearDown() override {
        // The installed function captures this fixture and Application outlives it, so it has to
        // be taken out before the fixture is destroyed.
        Application.SetErrorBox({});
        FormTest::TearDown();
    }
    std::vector<std::string> boxes;
};

TEST_F(DispatchTest, WhatEscapesAHandlerGoesToTheErrorBoxAndTheWindowCarriesOn) {
    auto* button = new TButton(form.get());
    button->SetBounds(10, 10, 75, 25);
    auto* timer = new TTimer(form.get());
    timer->SetInterval(5);
    int clicks = 0;
    int ticks = 0;
    button->OnClick = [&](TObject*) {
        if (++clicks == 1) {
            throw EZeroDivide("Floating point division by zero");
        }
        if (clicks == 2) {
            // An int carries no message, so the box falls back to a fixed text.
            throw 42;
        }
    };
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        throw std::runtime_error("tick failed.");
    };
    // Stopped while the window comes up: a 5 ms timer may tick while the window system shows
    // it, and the clicks' boxes come first.
    timer->SetEnabled(false);
    ShowForm();
    ft::Click(*button);
    ft::Click(*button);
    ft::Click(*button);
    EXPECT_EQ(clicks, 3) << "every click after a failed one is handled";
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Floating point division by zero.");
    EXPECT_EQ(boxes[1], "Unknown exception.");
    ASSERT_EQ(boxes.size(), 2u);

    timer->SetEnabled(true);
    // A second tick proves that the exception from the first did not stop the timer. Its message
    // follows the two from the clicks, at position 2.
    ASSERT_TRUE(ft::WaitUntil([&] { return ticks >= 2; }, 5000)) << "the loop goes on";
    timer->SetEnabled(false);
    EXPECT_EQ(boxes[2], "tick failed.") << "a full stop is not doubled";
}

TEST_F(DispatchTest, CloseAndCreateHandlersAreGuardedToo) {
    form->OnCreate = [](TObject*) { throw Exception("no crate server"); };
    form->OnClose = [](TObject*, TCloseAction& action) {
        // The action is set before the throw, because the form still acts on it after the
        // exception is caught.
        action = caNone;
        throw std::logic_error("close failed");
    };
    ShowForm();
    form->Close();
    EXPECT_TRUE(ft::Visible(*form)) << "the action set before the failure holds";
    EXPECT_EQ(boxes, (std::vector<std::string>{"no crate server.", "close failed."}));
    DispatchEvent(nullptr, form.get()); // no handler: nothing happens
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(DispatchTest, TheStandardBoxShowsTheMessageUnderTheApplicationName) {
    Application.SetErrorBox({}); // back to the modal box
    const auto box = ft::AnswerModalBox(
        [] { Application.ShowException(EZeroDivide("Floating point division by zero")); });
    ASSERT_TRUE(box) << "no box came up";
    EXPECT_EQ(box->text, "Floating point division by zero.");
    EXPECT_EQ(box->title, "forms_tests") << "the program's name";
}

} // namespace

// A form for one test: built, created, shown and active, so that focus and keys behave as
// they do for an operator.
#pragma once

#include "forms/forms.h"
#include "forms/testing/driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ft = formstest;

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>();
        form->SetClientSize(400, 300);
    }
    void TearDown() override { form.reset(); }

    // Created and shown; returns once the window has the keyboard.
    void ShowForm() { ASSERT_TRUE(ft::ShowActive(*form)); }

    static void Focus(const TControl& control) { ASSERT_TRUE(ft::Focus(control)); }

    // Replaces the whole field that has the focus with the clipboard text, through the
    // operator's Ctrl+A and Ctrl+V.
    static void Paste(const std::string& text) {
        ft::Press(ft::Key::CtrlA);
        ft::Paste(text);
    }

    std::unique_ptr<TForm> form;
};

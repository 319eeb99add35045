// A form for one test: built, created, shown and active, so that focus and keys behave as
// they do for an operator.
#pragma once

#include "forms/forms.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>();
        form->SetClientSize(400, 300);
    }
    void TearDown() override { form.reset(); }

    // Created and shown; returns once the window has the keyboard.
    void ShowForm() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form->widget()));
    }

    static void Focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }, 2000));
    }

    // Replaces the whole field with the clipboard text through the operator's Ctrl+V.
    static void Paste(QLineEdit* editor, const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    }

    static std::string Str(const QString& s) { return s.toStdString(); }

    std::unique_ptr<TForm> form;
};

// Texts on Qt: conversion at Qt's interface, and what a control's widget shows.
#include "common/backend.h"
#include "internal.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace forms_detail {

void SetTextFromStart(QLineEdit* field, const QString& text) {
    field->setText(text);
    // setText leaves the caret at the end, so it must be moved after the text is set, not before.
    field->setCursorPosition(0);
}

} // namespace forms_detail

namespace forms_backend {

// The length is passed along, so the view needs no terminator and embedded nulls survive.
std::string ToUtf8(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::u16string ToUtf16(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

std::string Caption(const NativeControl& native) {
    const QWidget* w = native.widget;
    // Tested before the class: a widget without a parent is a window to Qt whatever its type, and
    // then its title is the caption.
    if (w->isWindow()) {
        return forms_detail::FromQt(w->windowTitle());
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        return forms_detail::FromQt(box->title());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        return forms_detail::FromQt(button->text());
    }
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return forms_detail::FromQt(label->text());
    }
    // Other widgets, a line edit for instance, have no caption and give an empty string.
    return {};
}

// Picks the target in the same order as Caption, so that what is written here is read back there;
// other widgets ignore the call.
void SetCaption(NativeControl& native, const std::string& caption) {
    QWidget* w = native.widget;
    const QString text = forms_detail::ToQt(caption);
    if (w->isWindow()) {
        w->setWindowTitle(text);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        label->adjustSize(); // a label fits its text
    }
}

std::string FieldText(const NativeControl& native) {
    return native.field != nullptr ? forms_detail::FromQt(native.field->text()) : std::string();
}

// Without a field this does nothing. A differing text makes Qt emit textChanged, which a spin edit
// passes on to OnChange.
void SetFieldText(NativeControl& native, const std::string& text) {
    if (native.field != nullptr) {
        forms_detail::SetTextFromStart(native.field, forms_detail::ToQt(text));
    }
}

} // namespace forms_backend

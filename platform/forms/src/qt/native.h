// What a forms control is made of on Qt: its widget and the sub-widgets that take input. Only
// the Qt backend and its test driver include this.
#pragma once

#include "forms/forms.h"

#include <vector>

class QAbstractButton;
class QLineEdit;
class QWidget;

struct NativeControl {
    // Takes ownership of `w`: the widget (and every widget inside it) goes with this.
    explicit NativeControl(QWidget* w);
    ~NativeControl();
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    QWidget* const widget;
    TControl* control = nullptr;   // the forms control this belongs to, set by TControl
    QLineEdit* field = nullptr;    // the text field of an edit box, spin edit or combo box
    QAbstractButton* up = nullptr; // a spin edit's arrows
    QAbstractButton* down = nullptr;
    std::vector<QAbstractButton*> items; // a radio group's entries, in order; children of widget
};

namespace forms_detail {

inline QWidget* Widget(const TControl* control) {
    return control->native()->widget;
}

// The native control whose own widget `w` is; nullptr for any other widget (a sub-widget too).
NativeControl* NativeOf(const QWidget* w);

// The system's beep for a key a control refuses; counted, so that tests can see it.
void RefusedKeyBeep();
int RefusedKeyBeepCount();

} // namespace forms_detail

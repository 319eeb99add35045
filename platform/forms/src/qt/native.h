// What a forms control is made of on Qt: its widget and the sub-widgets that take input. Only
// the Qt backend and its test driver include this.
#pragma once

#include "common/beep.h"
#include "common/core.h"
#include "forms/forms.h"

#include <memory>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QObject;
class QWidget;

struct NativeControl : forms_detail::ControlCore {
    // Takes ownership of `w`: the widget (and every widget inside it) goes with this.
    explicit NativeControl(QWidget* w);
    ~NativeControl();
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    QWidget* const widget;
    QLineEdit* field = nullptr;    // the text field of an edit box, spin edit or combo box
    QAbstractButton* up = nullptr; // a spin edit's arrows
    QAbstractButton* down = nullptr;
    std::vector<QAbstractButton*> items; // a radio group's entries, in order; children of widget
    // A container's watch on its widget's size, for the layout of its aligned controls.
    std::unique_ptr<QObject> resize_watch;
};

namespace forms_detail {

inline QWidget* Widget(const TControl* control) {
    return control->native()->widget;
}

// The native control whose own widget `w` is; nullptr for any other widget (a sub-widget too).
NativeControl* NativeOf(const QWidget* w);

} // namespace forms_detail

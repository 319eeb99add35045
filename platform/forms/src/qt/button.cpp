#include "common/backend.h"
#include "internal.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Space is Qt's own key for a focused button; Enter clicks the focused button too, as on the
// desktop toolkit, the keypad's Enter (which Qt marks with the keypad modifier) included.
class PushButton : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            (e->modifiers() & ~Qt::KeypadModifier) == 0) {
            click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

} // namespace

TButton::TButton(TWinControl* parent) : TControl(parent, new NativeControl(new PushButton)) {
    auto* button = static_cast<QPushButton*>(forms_detail::Widget(this));
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { forms_detail::Raise(OnClick, *this); });
}

namespace forms_backend {

void FocusForClick(TControl& control) {
    QWidget* button = forms_detail::Widget(&control);
    QWidget* previous = button->window()->focusWidget();
    button->setFocus(Qt::MouseFocusReason);
    // Qt only moves the focus with events in the active window; the field that loses it must
    // hear of it either way (a spin edit clamps then).
    if (previous != nullptr && previous != button && !button->window()->isActiveWindow()) {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(previous, &out);
    }
}

} // namespace forms_backend

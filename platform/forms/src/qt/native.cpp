#include "native.h"

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace {
// The dynamic property on a control's own widget that leads back to its NativeControl.
constexpr const char* kNativeProperty = "formsNative";
} // namespace

NativeControl::NativeControl(QWidget* w) : widget(w) {
    widget->setProperty(kNativeProperty, QVariant::fromValue(static_cast<void*>(this)));
}

NativeControl::~NativeControl() {
    resize_watch.reset();
    delete widget;
}

namespace forms_detail {

NativeControl* NativeOf(const QWidget* w) {
    if (w == nullptr) {
        return nullptr;
    }
    return static_cast<NativeControl*>(w->property(kNativeProperty).value<void*>());
}

} // namespace forms_detail

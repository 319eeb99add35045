// A control's widget: its place among its parent's, its geometry, and its own enabled state.
#include "common/backend.h"
#include "internal.h"

#include <QEvent>
#include <QMargins>
#include <QVariant>
#include <QWidget>

using forms_detail::Rect;

namespace {

QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

} // namespace

// Qt marks an explicitly disabled widget with WA_ForceDisabled; a widget disabled only
// through a container lacks it and comes back when the container is enabled.
bool TControl::Enabled() const {
    return !native_->widget->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled) {
    // Qt hands the focus of a control being disabled to the next one in the keyboard order, so
    // START disabling itself would put the operator's next keys into INTERNAL DELAY. The focus
    // stays with the window instead, and Tab or a click moves it on.
    auto* form = dynamic_cast<forms_detail::FormWidget*>(native_->widget->window());
    QWidget* focused = form != nullptr && !enabled ? form->focusWidget() : nullptr;
    const bool losing = focused != nullptr &&
                        (focused == native_->widget || native_->widget->isAncestorOf(focused));
    if (!losing) {
        native_->widget->setEnabled(enabled);
        return;
    }
    form->holding_focus = true;
    native_->widget->setEnabled(enabled);
    form->holding_focus = false;
    if (form->focusWidget() == focused) {
        focused->clearFocus();
    }
    form->focus_anchor = focused;
}

namespace forms_backend {

Rect Bounds(const NativeControl& native) {
    const QWidget* w = native.widget;
    return {w->x(), w->y(), w->width(), w->height()};
}

void SetBounds(NativeControl& native, const Rect& bounds) {
    QWidget* w = native.widget;
    if (w->property(forms_detail::kAutoSize).toBool()) {
        w->move(bounds.left, bounds.top);
        w->adjustSize();
    } else if (w->isWindow()) {
        w->move(bounds.left, bounds.top);
        w->resize(bounds.width, bounds.height);
    } else {
        w->setGeometry(ToQRect(bounds));
    }
}

void Place(NativeControl& native, const Rect& bounds) {
    native.widget->setGeometry(ToQRect(bounds));
}

Rect ClientArea(const NativeControl& native) {
    const QWidget* w = native.widget;
    const QMargins margins = w->property(forms_detail::kClientMargins).value<QMargins>();
    const QRect client = QRect(QPoint(0, 0), w->size()).marginsRemoved(margins);
    return {client.x(), client.y(), client.width(), client.height()};
}

void Joined(TControl& control) {
    QWidget* w = control.native()->widget;
    w->setParent(control.Parent()->native()->widget);
    // A child of a shown container would stay hidden otherwise.
    w->show();
}

void ContainerMade(TWinControl& container) {
    // Aligned children follow every size change of the container.
    auto watch = std::make_unique<forms_detail::EventHook>([&container](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize) {
            container.Realign();
        }
        return false;
    });
    container.native()->widget->installEventFilter(watch.get());
    container.native()->resize_watch = std::move(watch);
}

void ContainerEnding(TWinControl& container) {
    container.native()->resize_watch.reset();
}

void TabOrderChanged(const TControl& control) {
    forms_detail::ApplyTabOrder(&control);
}

void NameChanged(NativeControl& native, const std::string& name) {
    native.widget->setObjectName(forms_detail::ToQt(name));
}

} // namespace forms_backend

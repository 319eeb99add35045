#include "children.h"
#include "internal.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>

TControl::TControl(TWinControl* parent, NativeControl* native) : parent_(parent), native_(native) {
    native_->control = this;
    if (parent_ != nullptr) {
        native_->widget->setParent(parent_->native_->widget);
        parent_->children_->list.push_back(this);
        // A child of a shown container would stay hidden otherwise.
        native_->widget->show();
    }
}

TControl::~TControl() {
    if (parent_ != nullptr) {
        auto& list = parent_->children_->list;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete native_;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (native_->widget->property(forms_detail::kAutoSize).toBool()) {
        native_->widget->move(left, top);
        native_->widget->adjustSize();
    } else if (native_->widget->isWindow()) {
        native_->widget->move(left, top);
        native_->widget->resize(width, height);
    } else {
        native_->widget->setGeometry(left, top, width, height);
    }
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        container->Realign();
    }
    if (align_ != alNone && parent_ != nullptr) {
        parent_->Realign();
    }
}

int TControl::Left() const {
    return native_->widget->x();
}
int TControl::Top() const {
    return native_->widget->y();
}
int TControl::Width() const {
    return native_->widget->width();
}
int TControl::Height() const {
    return native_->widget->height();
}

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

bool TControl::Usable() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_) {
        if (!c->Enabled()) {
            return false;
        }
    }
    return true;
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (parent_ != nullptr) {
        parent_->Realign();
    }
}

void TControl::SetTabOrder(int order) {
    tab_order_ = order;
    forms_detail::ApplyTabOrder(this);
}

void TControl::SetName(const std::string& name) {
    name_ = name;
    native_->widget->setObjectName(forms_detail::ToQt(name));
}

#include "children.h"
#include "internal.h"

#include <QVariant>

#include <algorithm>

TControl::TControl(TWinControl* parent, QWidget* widget) : parent_(parent), widget_(widget) {
    if (parent_ != nullptr) {
        widget_->setParent(parent_->widget());
        parent_->children_->list.push_back(this);
        // A child of a shown container would stay hidden otherwise.
        widget_->show();
    }
}

TControl::~TControl() {
    if (parent_ != nullptr) {
        auto& list = parent_->children_->list;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete widget_;
}

QWidget* TControl::widget() const {
    return widget_;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (widget_->property(forms_detail::kAutoSize).toBool()) {
        widget_->move(left, top);
        widget_->adjustSize();
    } else if (widget_->isWindow()) {
        widget_->move(left, top);
        widget_->resize(width, height);
    } else {
        widget_->setGeometry(left, top, width, height);
    }
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        container->Realign();
    }
    if (align_ != alNone && parent_ != nullptr) {
        parent_->Realign();
    }
}

int TControl::Left() const {
    return widget_->x();
}
int TControl::Top() const {
    return widget_->y();
}
int TControl::Width() const {
    return widget_->width();
}
int TControl::Height() const {
    return widget_->height();
}

// Qt marks an explicitly disabled widget with WA_ForceDisabled; a widget disabled only
// through a container lacks it and comes back when the container is enabled.
bool TControl::Enabled() const {
    return !widget_->testAttribute(Qt::WA_ForceDisabled);
}

void TControl::SetEnabled(bool enabled) {
    // Qt hands the focus of a control being disabled to the next one in the keyboard order, so
    // START disabling itself would put the operator's next keys into INTERNAL DELAY. The focus
    // stays with the window instead, and Tab or a click moves it on.
    auto* form = dynamic_cast<forms_detail::FormWidget*>(widget_->window());
    QWidget* focused = form != nullptr && !enabled ? form->focusWidget() : nullptr;
    const bool losing =
        focused != nullptr && (focused == widget_ || widget_->isAncestorOf(focused));
    if (!losing) {
        widget_->setEnabled(enabled);
        return;
    }
    form->holding_focus = true;
    widget_->setEnabled(enabled);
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
    widget_->setObjectName(forms_detail::ToQt(name));
}

/*
 * Keeps a container's child controls and lays out the aligned ones inside its client area. Realign
 * stacks the alTop children from the top edge, then gives what is left to the alClient ones. It
 * descends into nested containers, so one call settles the whole subtree.
 */
#include "children.h"
#include "internal.h"

#include <QMargins>
#include <QVariant>

#include <algorithm>

TWinControl::TWinControl(TWinControl* parent, NativeControl* native)
    : TControl(parent, native), children_(std::make_unique<Children>(this)) {
    native->widget->installEventFilter(children_.get());
}

TWinControl::~TWinControl() {
    // Children go before the container's own widget; each one leaves the list as it goes.
    forms_detail::Widget(this)->removeEventFilter(children_.get());
    while (!children_->list.empty()) {
        delete children_->list.back();
    }
}

const std::vector<TControl*>& TWinControl::Controls() const {
    return children_->list;
}

void TWinControl::Realign() {
    QWidget* w = forms_detail::Widget(this);
    const QMargins margins = w->property(forms_detail::kClientMargins).value<QMargins>();
    const QRect client = QRect(QPoint(0, 0), w->size()).marginsRemoved(margins);

    std::vector<TControl*> tops;
    std::vector<TControl*> fills;
    for (TControl* c : children_->list) {
        if (c->Align() == alTop) {
            tops.push_back(c);
        } else if (c->Align() == alClient) {
            fills.push_back(c);
        }
    }
    // The current y decides the stacking order; children at equal y keep their list order.
    std::stable_sort(tops.begin(), tops.end(), [](TControl* a, TControl* b) {
        return forms_detail::Widget(a)->y() < forms_detail::Widget(b)->y();
    });

    auto place = [](TControl* c, const QRect& r) {
        forms_detail::Widget(c)->setGeometry(r);
        if (auto* container = dynamic_cast<TWinControl*>(c)) {
            container->Realign();
        }
    };
    int y = client.top();
    for (TControl* c : tops) {
        const int h = forms_detail::Widget(c)->height();
        place(c, QRect(client.left(), y, std::max(0, client.width()), h));
        y += h;
    }
    // QRect's bottom() is top + height - 1, hence the + 1: a client 100 high from 0 with tops of
    // 20 and 30 leaves 99 + 1 - 50 = 50. Several alClient children share this same rectangle.
    const int rest = std::max(0, client.bottom() + 1 - y);
    for (TControl* c : fills) {
        place(c, QRect(client.left(), y, std::max(0, client.width()), rest));
    }
}

#include "internal.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMargins>
#include <QVariant>

#include <algorithm>

using forms_detail::FormWidget;

struct TWinControl::Children : public QObject {
    explicit Children(TWinControl* owner) : owner_(owner) {}
    std::vector<TControl*> list; // in creation order; owned

protected:
    // Aligned children follow every size change of the container.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            owner_->Realign();
        }
        return false;
    }

private:
    TWinControl* owner_;
};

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
    widget_->setEnabled(enabled);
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

TWinControl::TWinControl(TWinControl* parent, QWidget* widget)
    : TControl(parent, widget), children_(std::make_unique<Children>(this)) {
    widget->installEventFilter(children_.get());
}

TWinControl::~TWinControl() {
    // Children go before the container's own widget; each one leaves the list as it goes.
    widget()->removeEventFilter(children_.get());
    while (!children_->list.empty()) {
        delete children_->list.back();
    }
}

const std::vector<TControl*>& TWinControl::Controls() const {
    return children_->list;
}

void TWinControl::Realign() {
    QWidget* w = widget();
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
    std::stable_sort(tops.begin(), tops.end(),
                     [](TControl* a, TControl* b) { return a->widget()->y() < b->widget()->y(); });

    auto place = [](TControl* c, const QRect& r) {
        c->widget()->setGeometry(r);
        if (auto* container = dynamic_cast<TWinControl*>(c)) {
            container->Realign();
        }
    };
    int y = client.top();
    for (TControl* c : tops) {
        const int h = c->widget()->height();
        place(c, QRect(client.left(), y, std::max(0, client.width()), h));
        y += h;
    }
    const int rest = std::max(0, client.bottom() + 1 - y);
    for (TControl* c : fills) {
        place(c, QRect(client.left(), y, std::max(0, client.width()), rest));
    }
}

namespace forms_detail {

bool EventsAllowed(const TControl* control) {
    const TControl* root = control;
    while (root->Parent() != nullptr) {
        root = root->Parent();
    }
    const auto* form = dynamic_cast<const FormWidget*>(root->widget());
    if (form == nullptr) {
        return true;
    }
    return form->created && !form->destroying;
}

namespace {

void CollectFocusWidgets(const TControl* control, std::vector<QWidget*>& out);

void CollectChildren(const TWinControl* container, std::vector<QWidget*>& out) {
    std::vector<const TControl*> ordered(container->Controls().begin(),
                                         container->Controls().end());
    // Controls without a position come after the numbered ones, in creation order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
        const int ka = a->TabOrder() < 0 ? INT32_MAX : a->TabOrder();
        const int kb = b->TabOrder() < 0 ? INT32_MAX : b->TabOrder();
        return ka < kb;
    });
    for (const TControl* c : ordered) {
        CollectFocusWidgets(c, out);
    }
}

// The widgets that take the keyboard focus for one control, in their own order. A radio
// group is one stop: its selected entry (the first when none is).
void CollectFocusWidgets(const TControl* control, std::vector<QWidget*>& out) {
    QWidget* w = control->widget();
    if (const auto* radio = dynamic_cast<const TRadioGroup*>(control)) {
        QAbstractButton* stop = radio->button(std::max(0, radio->ItemIndex()));
        if (stop != nullptr) {
            out.push_back(stop);
        }
    } else if (w->focusProxy() != nullptr) {
        out.push_back(w->focusProxy());
    } else if (w->focusPolicy() != Qt::NoFocus) {
        out.push_back(w);
    }
    if (const auto* container = dynamic_cast<const TWinControl*>(control)) {
        CollectChildren(container, out);
    }
}

const TWinControl* RootContainer(const TControl* control) {
    const TControl* root = control;
    while (root->Parent() != nullptr) {
        root = root->Parent();
    }
    return dynamic_cast<const TWinControl*>(root);
}

} // namespace

std::vector<QWidget*> FocusChain(const TWinControl* root) {
    std::vector<QWidget*> chain;
    CollectChildren(root, chain);
    return chain;
}

void ApplyTabOrder(const TControl* control) {
    const TWinControl* root = RootContainer(control);
    if (root == nullptr) {
        return;
    }
    // Qt's own chain follows the order too, for the moves Qt makes by itself.
    const std::vector<QWidget*> chain = FocusChain(root);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

} // namespace forms_detail

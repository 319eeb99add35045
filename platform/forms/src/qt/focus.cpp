// Which form a control belongs to decides when it may raise events and how the keyboard moves.
#include "internal.h"

#include <QAbstractButton>

#include <algorithm>
#include <cstdint>

using forms_detail::FormWidget;

namespace forms_detail {

bool EventsAllowed(const TControl* control) {
    const TControl* root = control;
    while (root->Parent() != nullptr) {
        root = root->Parent();
    }
    const auto* form = dynamic_cast<const FormWidget*>(forms_detail::Widget(root));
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
    QWidget* w = forms_detail::Widget(control);
    if (const auto* radio = dynamic_cast<const TRadioGroup*>(control)) {
        const auto& items = control->native()->items;
        const auto stop = static_cast<std::size_t>(std::max(0, radio->ItemIndex()));
        if (stop < items.size()) {
            out.push_back(items[stop]);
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

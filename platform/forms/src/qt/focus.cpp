// The forms' keyboard order as Qt's focus chain.
#include "common/focus.h"
#include "internal.h"

#include <QAbstractButton>

#include <algorithm>

namespace forms_detail {

namespace {

// The widget that takes the keyboard focus for one control, if any. A radio group is one
// stop: its selected entry (the first when none is).
QWidget* StopOf(const TControl& control) {
    QWidget* w = Widget(&control);
    if (const auto* radio = dynamic_cast<const TRadioGroup*>(&control)) {
        const auto& items = control.native()->items;
        const auto stop = static_cast<std::size_t>(std::max(0, radio->ItemIndex()));
        return stop < items.size() ? items[stop] : nullptr;
    }
    if (w->focusProxy() != nullptr) {
        return w->focusProxy();
    }
    return w->focusPolicy() != Qt::NoFocus ? w : nullptr;
}

} // namespace

std::vector<QWidget*> FocusChain(const TWinControl* root) {
    std::vector<QWidget*> chain;
    for (const TControl* control : KeyboardOrder(*root)) {
        if (QWidget* stop = StopOf(*control)) {
            chain.push_back(stop);
        }
    }
    return chain;
}

void ApplyTabOrder(const TControl* control) {
    const auto* root = dynamic_cast<const TWinControl*>(&RootOf(*control));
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

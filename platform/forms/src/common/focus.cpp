/*
 * Flattens a tree of controls into one keyboard order, and steps through such an order by index
 * alone.
 */
#include "focus.h"

#include <algorithm>
#include <cstdint>

namespace forms_detail {

namespace {

void Collect(const TWinControl& container, std::vector<const TControl*>& out) {
    std::vector<const TControl*> ordered(container.Controls().begin(), container.Controls().end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
        // A negative order sorts as INT32_MAX, and the stable sort keeps list order among equals:
        // 2, -1, 0, -1 gives 0, 2, then both -1 as listed.
        const int ka = a->TabOrder() < 0 ? INT32_MAX : a->TabOrder();
        const int kb = b->TabOrder() < 0 ? INT32_MAX : b->TabOrder();
        return ka < kb;
    });
    for (const TControl* c : ordered) {
        out.push_back(c);
        if (const auto* inner = dynamic_cast<const TWinControl*>(c)) {
            Collect(*inner, out);
        }
    }
}

} // namespace

std::vector<const TControl*> KeyboardOrder(const TWinControl& root) {
    std::vector<const TControl*> order;
    Collect(root, order);
    return order;
}

std::optional<std::size_t> NextStop(std::size_t count, std::optional<std::size_t> from,
                                    bool forward, bool back_to_from,
                                    const std::function<bool(std::size_t)>& takes_focus) {
    if (count == 0) {
        return std::nullopt;
    }
    // Starts one before the first stop to try: with count 4, forward begins at 3 and steps to 0,
    // backward at 0 and steps to 3.
    std::size_t i = from ? *from : (forward ? count - 1 : 0);
    const std::size_t tries = from && !back_to_from ? count - 1 : count;
    for (std::size_t step = 0; step < tries; ++step) {
        // Adding count - 1 steps back without taking the unsigned index below zero.
        i = (i + (forward ? 1 : count - 1)) % count;
        if (takes_focus(i)) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace forms_detail

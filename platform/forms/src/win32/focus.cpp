// The keyboard order of a form: Tab and Shift+Tab walk it, containers included, and wrap.
#include "native.h"

#include <algorithm>
#include <cstdint>

namespace forms_win32 {

namespace {

void CollectStops(const TControl* control, std::vector<FocusStop>& out);

void CollectChildren(const TWinControl* container, std::vector<FocusStop>& out) {
    std::vector<const TControl*> ordered(container->Controls().begin(),
                                         container->Controls().end());
    // Controls without a position come after the numbered ones, in creation order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
        const int ka = a->TabOrder() < 0 ? INT32_MAX : a->TabOrder();
        const int kb = b->TabOrder() < 0 ? INT32_MAX : b->TabOrder();
        return ka < kb;
    });
    for (const TControl* c : ordered) {
        CollectStops(c, out);
    }
}

// A radio group is one stop: its selected entry (the first when none is).
void CollectStops(const TControl* control, std::vector<FocusStop>& out) {
    const NativeControl* native = control->native();
    using Kind = NativeControl::Kind;
    switch (native->kind) {
    case Kind::RadioGroup: {
        const auto* radio = static_cast<const TRadioGroup*>(control);
        const auto index = static_cast<std::size_t>(std::max(0, radio->ItemIndex()));
        if (index < native->parts.size()) {
            out.push_back({native->parts[index], control});
        }
        break;
    }
    case Kind::SpinEdit:
    case Kind::ComboBox:
        out.push_back({native->field, control});
        break;
    case Kind::Button:
    case Kind::Edit:
    case Kind::ListBox:
        out.push_back({native->hwnd, control});
        break;
    default:
        break;
    }
    if (const auto* container = dynamic_cast<const TWinControl*>(control)) {
        CollectChildren(container, out);
    }
}

} // namespace

std::vector<FocusStop> FocusChain(const TWinControl* root) {
    std::vector<FocusStop> chain;
    CollectChildren(root, chain);
    return chain;
}

void MoveFocus(NativeControl* form, bool forward) {
    const auto* root = dynamic_cast<const TWinControl*>(form->owner);
    if (root == nullptr) {
        return;
    }
    const std::vector<FocusStop> chain = FocusChain(root);
    if (chain.empty()) {
        return;
    }
    HWND current = GetFocus();
    if (current == nullptr || current == form->hwnd) {
        current = form->focus_anchor;
    }
    auto position = std::find_if(chain.begin(), chain.end(), [current](const FocusStop& s) {
        HWND own = s.control->native()->hwnd;
        return current != nullptr && (own == current || IsChild(own, current));
    });
    const auto n = static_cast<std::ptrdiff_t>(chain.size());
    // With no control focused, the keyboard order starts from its first or last stop.
    std::ptrdiff_t i = position != chain.end() ? position - chain.begin() : (forward ? n - 1 : 0);
    for (std::ptrdiff_t step = 0; step < n; ++step) {
        i = (i + (forward ? 1 : n - 1)) % n;
        HWND candidate = chain[static_cast<std::size_t>(i)].target;
        if (IsWindowVisible(candidate) && IsWindowEnabled(candidate)) {
            form->focus_anchor = nullptr;
            SetFocus(candidate);
            // A field entered by the keyboard shows its text selected, as the system's own
            // dialogs do.
            wchar_t cls[16] = {};
            GetClassNameW(candidate, cls, 16);
            if (lstrcmpiW(cls, L"Edit") == 0) {
                SendMessageW(candidate, EM_SETSEL, 0, -1);
            }
            return;
        }
    }
}

} // namespace forms_win32

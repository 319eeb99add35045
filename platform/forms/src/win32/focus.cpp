/*
 * Turns a form's controls into an ordered chain of windows that can take the keyboard, and steps
 * the focus along it. FocusChain keeps the order KeyboardOrder gives and leaves out controls for
 * which StopOf finds no window. MoveFocus builds the chain anew, finds the current stop in it and
 * lets NextStop choose among those that are visible and enabled. If nothing or only the form has
 * the focus, it starts from the form's focus_anchor.
 */
#include "focus.h"
#include "common/focus.h"

#include <algorithm>

namespace forms_win32 {

namespace {

// The window that takes the keyboard for one control, if any. A radio group is one stop: its
// selected entry (the first when none is).
HWND StopOf(const TControl& control) {
    const NativeControl* native = control.native();
    using Kind = NativeControl::Kind;
    switch (native->kind) {
    case Kind::RadioGroup: {
        const auto& radio = static_cast<const TRadioGroup&>(control);
        const auto index = static_cast<std::size_t>(std::max(0, radio.ItemIndex()));
        // A group without entries has no stop, so Tab passes over it.
        return index < native->parts.size() ? native->parts[index] : nullptr;
    }
    case Kind::SpinEdit:
    case Kind::ComboBox:
        return native->field;
    case Kind::Button:
    case Kind::Edit:
    case Kind::ListBox:
        return native->hwnd;
    default:
        return nullptr;
    }
}

} // namespace

std::vector<FocusStop> FocusChain(const TWinControl* root) {
    std::vector<FocusStop> chain;
    for (const TControl* control : forms_detail::KeyboardOrder(*root)) {
        if (HWND stop = StopOf(*control)) {
            chain.push_back({stop, control});
        }
    }
    return chain;
}

void MoveFocus(NativeControl* form, bool forward) {
    const auto* root = dynamic_cast<const TWinControl*>(form->owner);
    if (root == nullptr) {
        return;
    }
    const std::vector<FocusStop> chain = FocusChain(root);
    HWND current = GetFocus();
    if (current == nullptr || current == form->hwnd) {
        current = form->focus_anchor;
    }
    // Focus on a window inside a control counts as that control.
    const auto position = std::find_if(chain.begin(), chain.end(), [current](const FocusStop& s) {
        HWND own = s.control->native()->hwnd;
        return current != nullptr && (own == current || IsChild(own, current));
    });
    // Stays empty when the focus is on no control of the chain.
    std::optional<std::size_t> from;
    if (position != chain.end()) {
        from = static_cast<std::size_t>(position - chain.begin());
    }
    const auto stop = forms_detail::NextStop(chain.size(), from, forward, true, [&](std::size_t i) {
        return IsWindowVisible(chain[i].target) && IsWindowEnabled(chain[i].target);
    });
    if (!stop) {
        return;
    }
    HWND candidate = chain[*stop].target;
    // The anchor is used up once a stop is found; from here on the real focus marks the place.
    form->focus_anchor = nullptr;
    SetFocus(candidate);
    // A field entered by the keyboard shows its text selected, as the system's own dialogs do.
    wchar_t cls[16] = {};
    GetClassNameW(candidate, cls, 16);
    // Class names ignore case, and so does this comparison.
    if (lstrcmpiW(cls, L"Edit") == 0) {
        SendMessageW(candidate, EM_SETSEL, 0, -1);
    }
}

} // namespace forms_win32

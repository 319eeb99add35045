// A control's windows: their place among the parent's, their geometry, and the control's own
// enabled state applied to them and to everything inside.
#include "common/backend.h"
#include "native.h"

#include <algorithm>

using forms_detail::Rect;
using forms_win32::ApplyEnabled;

namespace {

// The control's rectangle relative to its parent's client area (the screen for a form).
RECT WindowBounds(const NativeControl& native) {
    RECT r{};
    GetWindowRect(native.hwnd, &r);
    HWND parent = GetParent(native.hwnd);
    if (parent != nullptr && (GetWindowLongW(native.hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

} // namespace

bool TControl::Enabled() const {
    return native_->enabled;
}

void TControl::SetEnabled(bool enabled) {
    native_->enabled = enabled;
    NativeControl* form = forms_win32::FormOf(this);
    HWND focused = GetFocus();
    const bool losing = !enabled && form != nullptr && focused != nullptr &&
                        (focused == native_->hwnd || IsChild(native_->hwnd, focused));
    if (losing) {
        // A disabled window keeps the keyboard focus and swallows the keys: the focus goes to
        // the window itself, and Tab goes on from the control that had it.
        form->focus_anchor = focused;
        SetFocus(form->hwnd);
    }
    ApplyEnabled(this);
}

namespace forms_backend {

Rect Bounds(const NativeControl& native) {
    const RECT r = WindowBounds(native);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void SetBounds(NativeControl& native, const Rect& bounds) {
    if (native.auto_size) {
        const Rect own = Bounds(native);
        Place(native, {bounds.left, bounds.top, own.width, own.height});
    } else {
        Place(native, bounds);
    }
}

void Place(NativeControl& native, const Rect& bounds) {
    const int width = std::max(0, bounds.width);
    const int height = std::max(0, bounds.height);
    if (native.place) {
        native.place(bounds.left, bounds.top, width, height);
        return;
    }
    SetWindowPos(native.hwnd, nullptr, bounds.left, bounds.top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect ClientArea(const NativeControl& native) {
    RECT client{};
    GetClientRect(native.hwnd, &client);
    const RECT& m = native.margins;
    return {client.left + m.left, client.top + m.top,
            (client.right - m.right) - (client.left + m.left),
            (client.bottom - m.bottom) - (client.top + m.top)};
}

void Joined(TControl& control) {
    // A control inside a disabled container starts unusable.
    ApplyEnabled(&control);
    // A later control lies over an earlier one where they overlap.
    HWND w = control.native()->hwnd;
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(w, SW_SHOWNA);
}

// The container window lays out its aligned controls on WM_SIZE itself (container.cpp).
void ContainerMade(TWinControl&) {}
void ContainerEnding(TWinControl&) {}

// Tab walks the keyboard order afresh on every press (focus.cpp); windows carry no name.
void TabOrderChanged(const TControl&) {}
void NameChanged(NativeControl&, const std::string&) {}

} // namespace forms_backend

namespace forms_win32 {

void ApplyEnabled(TControl* control) {
    const BOOL usable = control->Usable() ? TRUE : FALSE;
    NativeControl* native = control->native();
    if (native->kind != NativeControl::Kind::Form) {
        EnableWindow(native->hwnd, usable);
    }
    for (HWND part : native->parts) {
        EnableWindow(part, usable);
    }
    if (auto* container = dynamic_cast<TWinControl*>(control)) {
        for (TControl* c : container->Controls()) {
            ApplyEnabled(c);
        }
    }
}

NativeControl* FormOf(const TControl* control) {
    NativeControl* native = forms_detail::RootOf(*control).native();
    return native->kind == NativeControl::Kind::Form ? native : nullptr;
}

NativeControl* FormOfWindow(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    NativeControl* native = FromWindow(GetAncestor(window, GA_ROOT));
    return native != nullptr && native->kind == NativeControl::Kind::Form ? native : nullptr;
}

} // namespace forms_win32

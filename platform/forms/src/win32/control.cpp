#include "children.h"
#include "native.h"

#include <algorithm>

using forms_win32::ApplyEnabled;

namespace {

// The control's rectangle relative to its parent's client area (the screen for a form).
RECT Bounds(const NativeControl* native) {
    RECT r{};
    GetWindowRect(native->hwnd, &r);
    HWND parent = GetParent(native->hwnd);
    if (parent != nullptr && (GetWindowLongW(native->hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

void Place(TControl* c, int left, int top, int width, int height) {
    if (c->native()->place) {
        c->native()->place(left, top, std::max(0, width), std::max(0, height));
        return;
    }
    SetWindowPos(c->native()->hwnd, nullptr, left, top, std::max(0, width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

TControl::TControl(TWinControl* parent, NativeControl* native) : parent_(parent), native_(native) {
    native_->owner = this;
    if (parent_ != nullptr) {
        parent_->children_->list.push_back(this);
        // A control inside a disabled container starts unusable.
        ApplyEnabled(this);
        // A later control lies over an earlier one where they overlap.
        SetWindowPos(native_->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(native_->hwnd, SW_SHOWNA);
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
    if (native_->auto_size) {
        RECT r = Bounds(native_);
        Place(this, left, top, r.right - r.left, r.bottom - r.top);
    } else {
        Place(this, left, top, width, height);
    }
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        container->Realign();
    }
    if (align_ != alNone && parent_ != nullptr) {
        parent_->Realign();
    }
}

int TControl::Left() const {
    return Bounds(native_).left;
}
int TControl::Top() const {
    return Bounds(native_).top;
}
int TControl::Width() const {
    const RECT r = Bounds(native_);
    return r.right - r.left;
}
int TControl::Height() const {
    const RECT r = Bounds(native_);
    return r.bottom - r.top;
}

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
}

void TControl::SetName(const std::string& name) {
    name_ = name;
}

TWinControl::TWinControl(TWinControl* parent, NativeControl* native)
    : TControl(parent, native), children_(std::make_unique<Children>()) {}

TWinControl::~TWinControl() {
    // Children go before the container's own window; each one leaves the list as it goes.
    while (!children_->list.empty()) {
        delete children_->list.back();
    }
}

const std::vector<TControl*>& TWinControl::Controls() const {
    return children_->list;
}

void TWinControl::Realign() {
    if (children_ == nullptr) {
        return; // the window is still being made
    }
    RECT client{};
    GetClientRect(native()->hwnd, &client);
    const RECT& m = native()->margins;
    client.left += m.left;
    client.top += m.top;
    client.right -= m.right;
    client.bottom -= m.bottom;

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
                     [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
    const int width = std::max(0, static_cast<int>(client.right - client.left));
    int y = client.top;
    for (TControl* c : tops) {
        const int h = c->Height();
        Place(c, client.left, y, width, h);
        y += h;
    }
    const int rest = std::max(0, static_cast<int>(client.bottom) - y);
    for (TControl* c : fills) {
        Place(c, client.left, y, width, rest);
    }
}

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
    const TControl* root = control;
    while (root->Parent() != nullptr) {
        root = root->Parent();
    }
    NativeControl* native = root->native();
    return native->kind == NativeControl::Kind::Form ? native : nullptr;
}

NativeControl* FormOfWindow(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    NativeControl* native = FromWindow(GetAncestor(window, GA_ROOT));
    return native != nullptr && native->kind == NativeControl::Kind::Form ? native : nullptr;
}

bool EventsAllowed(const TControl* control) {
    const NativeControl* form = FormOf(control);
    return form == nullptr || (form->created && !form->destroying);
}

} // namespace forms_win32

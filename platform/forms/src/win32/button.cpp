#include "native.h"

using forms_win32::EventsAllowed;

namespace {

NativeControl* MakeButton(TWinControl* parent) {
    HWND w = forms_win32::CreateChild(parent, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP);
    return new NativeControl(NativeControl::Kind::Button, w);
}

} // namespace

TButton::TButton(TWinControl* parent) : TControl(parent, MakeButton(parent)) {
    NativeControl* n = native();
    n->on_command = [this](UINT code, HWND) {
        if (code == BN_CLICKED && EventsAllowed(this)) {
            DispatchEvent(OnClick, this);
        }
    };
    // Space is the system's own key for a focused button; Enter clicks it too, as in dialogs.
    n->AddHook(n->hwnd, [this](HWND, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
        if (m == WM_KEYDOWN && wp == VK_RETURN) {
            if (EventsAllowed(this)) {
                DispatchEvent(OnClick, this);
            }
            r = 0;
            return true;
        }
        if (m == WM_CHAR && wp == L'\r') {
            r = 0;
            return true;
        }
        return false;
    });
}

std::string TButton::Caption() const {
    return forms_win32::Utf8(forms_win32::WindowText(native()->hwnd));
}

void TButton::SetCaption(const std::string& caption) {
    SetWindowTextW(native()->hwnd, forms_win32::Wide(caption).c_str());
}

void TButton::Click() {
    if (!Usable()) {
        return;
    }
    // The field that loses the focus hears of it (a spin edit clamps then).
    SetFocus(native()->hwnd);
    if (EventsAllowed(this)) {
        DispatchEvent(OnClick, this);
    }
}

#include "common/backend.h"
#include "create.h"
#include "native.h"

namespace {

NativeControl* MakeButton(TWinControl* parent) {
    HWND w = forms_win32::MakeChild(parent, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP);
    return new NativeControl(NativeControl::Kind::Button, w);
}

} // namespace

TButton::TButton(TWinControl* parent) : TControl(parent, MakeButton(parent)) {
    NativeControl* n = native();
    n->on_command = [this](UINT code, HWND) {
        if (code == BN_CLICKED) {
            forms_detail::Raise(OnClick, *this);
        }
    };
    // Space is the system's own key for a focused button; Enter clicks it too, as in dialogs.
    n->AddHook(n->hwnd, [this](HWND, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
        if (m == WM_KEYDOWN && wp == VK_RETURN) {
            forms_detail::Raise(OnClick, *this);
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

namespace forms_backend {

void FocusForClick(TControl& button) {
    // The field that loses the focus hears of it (a spin edit clamps then).
    SetFocus(button.native()->hwnd);
}

} // namespace forms_backend

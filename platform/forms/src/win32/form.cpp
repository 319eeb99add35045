#include "common/form.h"
#include "common/backend.h"
#include "common/decimalseparator.h"
#include "create.h"
#include "native.h"

namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

NativeControl* MakeFormWindow() {
    forms_win32::WindowRequest request{forms_win32::kFormClass, kFormStyle, kFormExStyle};
    request.x = CW_USEDEFAULT;
    request.y = CW_USEDEFAULT;
    request.width = 400;
    request.height = 300;
    return new NativeControl(NativeControl::Kind::Form, forms_win32::MakeWindow(request));
}

// The close request (close button, system menu, Alt+F4, Close) goes through OnClose; the window
// hides unless the handler keeps it, and the form object lives on until it is freed.
void CloseRequested(NativeControl* native) {
    if (native->destroying) {
        return;
    }
    switch (forms_detail::AskToClose(*static_cast<TForm*>(native->owner))) {
    case forms_detail::CloseOutcome::Stay:
        return;
    case forms_detail::CloseOutcome::Minimize:
        ShowWindow(native->hwnd, SW_MINIMIZE);
        return;
    case forms_detail::CloseOutcome::Close:
        break;
    }
    ShowWindow(native->hwnd, SW_HIDE);
    if (native->on_closed) {
        native->on_closed();
    }
}

bool FormMessage(NativeControl* native, UINT message, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (message) {
    case WM_CLOSE:
        CloseRequested(native);
        result = 0;
        return true;
    case WM_ACTIVATE:
        // A plain window does not give the focus back to the control that had it.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND focused = GetFocus();
            if (focused != nullptr && IsChild(native->hwnd, focused)) {
                native->saved_focus = focused;
            }
        } else if (native->saved_focus != nullptr && IsWindow(native->saved_focus) &&
                   IsWindowEnabled(native->saved_focus)) {
            SetFocus(native->saved_focus);
            result = 0;
            return true;
        }
        return false;
    case WM_SETTINGCHANGE:
        if (lp != 0 && lstrcmpiW(reinterpret_cast<const wchar_t*>(lp), L"intl") == 0) {
            forms_detail::ReloadDecimalSeparator();
        }
        return false;
    default:
        return false;
    }
}

} // namespace

TForm::TForm() : TWinControl(nullptr, MakeFormWindow()) {
    NativeControl* n = native();
    n->AddHook(n->hwnd, [n](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
        return FormMessage(n, m, wp, lp, r);
    });
}

void TForm::Close() {
    SendMessageW(native()->hwnd, WM_CLOSE, 0, 0);
}

namespace forms_backend {

void ShowForm(TForm& form) {
    HWND w = form.native()->hwnd;
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    SetActiveWindow(w);
}

void FormEnding(TForm& form) {
    NativeControl* n = form.native();
    n->on_closed = nullptr;
    ShowWindow(n->hwnd, SW_HIDE);
}

void SetClientSize(NativeControl& native, const Size& size) {
    // The outer size that gives this client area with the window's own frame and caption.
    RECT r{0, 0, size.width, size.height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(native.hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(native.hwnd, GWL_EXSTYLE)));
    SetWindowPos(native.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Size ClientSize(const NativeControl& native) {
    RECT r{};
    GetClientRect(native.hwnd, &r);
    return {r.right, r.bottom};
}

} // namespace forms_backend

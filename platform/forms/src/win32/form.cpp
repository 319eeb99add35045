#include "native.h"

#include <algorithm>

using forms_win32::FormOfWindow;

namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;

NativeControl* MakeFormWindow() {
    forms_win32::RegisterClasses();
    HWND window = CreateWindowExW(kFormExStyle, forms_win32::kFormClass, L"", kFormStyle,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, nullptr, nullptr,
                                  forms_win32::Instance(), nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(forms_win32::FormFont()), FALSE);
    return new NativeControl(NativeControl::Kind::Form, window);
}

// The close request (close button, system menu, Alt+F4, Close) goes through OnClose; the window
// hides unless the handler keeps it, and the form object lives on until it is freed.
void CloseRequested(NativeControl* native) {
    auto* form = static_cast<TForm*>(native->owner);
    if (native->destroying) {
        return;
    }
    TCloseAction action = caHide;
    DispatchCloseEvent(form->OnClose, form, action);
    if (action == caNone) {
        return;
    }
    if (action == caMinimize) {
        ShowWindow(native->hwnd, SW_MINIMIZE);
        return;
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
            forms_win32::ReloadDecimalSeparator();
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

TForm::~TForm() {
    NativeControl* n = native();
    // Focus moves and notifications during the teardown must not reach handlers of a window
    // whose members are already gone.
    n->destroying = true;
    n->on_closed = nullptr;
    ShowWindow(n->hwnd, SW_HIDE);
    while (!components_.empty()) {
        delete components_.back(); // leaves the list as it goes
    }
}

void TForm::AdoptComponent(TObject* component) {
    components_.push_back(component);
}

void TForm::ReleaseComponent(TObject* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component),
                      components_.end());
}

std::string TForm::Caption() const {
    return forms_win32::Utf8(forms_win32::WindowText(native()->hwnd));
}

void TForm::SetCaption(const std::string& caption) {
    SetWindowTextW(native()->hwnd, forms_win32::Wide(caption).c_str());
}

void TForm::SetClientSize(int width, int height) {
    // The outer size that gives this client area with the window's own frame and caption.
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(native()->hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(native()->hwnd, GWL_EXSTYLE)));
    SetWindowPos(native()->hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Realign();
}

int TForm::ClientWidth() const {
    RECT r{};
    GetClientRect(native()->hwnd, &r);
    return r.right;
}

int TForm::ClientHeight() const {
    RECT r{};
    GetClientRect(native()->hwnd, &r);
    return r.bottom;
}

void TForm::DoCreate() {
    if (native()->created) {
        return;
    }
    native()->created = true;
    DispatchEvent(OnCreate, this);
}

void TForm::Show() {
    DoCreate();
    ShowWindow(native()->hwnd, SW_SHOW);
    SetForegroundWindow(native()->hwnd);
    SetActiveWindow(native()->hwnd);
}

void TForm::Close() {
    SendMessageW(native()->hwnd, WM_CLOSE, 0, 0);
}

namespace forms_win32 {

void Dispatch(MSG& message) {
    // The forms' own keyboard rules come before the controls see the key: Tab walks the form's
    // keyboard order.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
        (GetKeyState(VK_CONTROL) & 0x8000) == 0 && (GetKeyState(VK_MENU) & 0x8000) == 0) {
        if (NativeControl* form = FormOfWindow(message.hwnd)) {
            MoveFocus(form, (GetKeyState(VK_SHIFT) & 0x8000) == 0);
            return;
        }
    }
    if (message.message == WM_CHAR && message.wParam == L'\t' &&
        FormOfWindow(message.hwnd) != nullptr) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool PumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            return false;
        }
        Dispatch(message);
    }
    return true;
}

} // namespace forms_win32

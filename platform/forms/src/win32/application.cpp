// The Win32 application behind TApplication: its message loop with the forms' keyboard rules,
// its hidden window, and the system's error box.
#include "application.h"
#include "common/backend.h"
#include "common/decimalseparator.h"
#include "create.h"
#include "focus.h"
#include "native.h"

#include <cstdlib>
#include <string>

namespace {

bool quit_loop = false;

// The box's title: the program's file name without its folder and extension.
std::wstring ApplicationName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    const auto slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        name = name.substr(slash + 1);
    }
    const auto dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return name;
}

bool IsDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_TIMER) {
        forms_win32::TimerTicked(static_cast<UINT_PTR>(wp));
        return 0;
    }
    if (message == WM_SETTINGCHANGE && lp != 0 &&
        lstrcmpiW(reinterpret_cast<const wchar_t*>(lp), L"intl") == 0) {
        forms_detail::ReloadDecimalSeparator();
    }
    return DefWindowProcW(window, message, wp, lp);
}

} // namespace

namespace forms_win32 {

void Dispatch(MSG& message) {
    // The forms' own keyboard rules come before the controls see the key: Tab walks the form's
    // keyboard order.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !IsDown(VK_CONTROL) &&
        !IsDown(VK_MENU)) {
        if (NativeControl* form = FormOfWindow(message.hwnd)) {
            MoveFocus(form, !IsDown(VK_SHIFT));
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

HWND ApplicationWindow() {
    // A hidden top-level window rather than a message-only one: only top-level windows hear
    // the system's setting broadcasts.
    static HWND window = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ApplicationProc;
        wc.hInstance = Instance();
        wc.lpszClassName = kApplicationClass;
        RegisterClassExW(&wc);
        WindowRequest request{kApplicationClass, WS_POPUP, WS_EX_TOOLWINDOW};
        request.form_font = false;
        return MakeWindow(request);
    }();
    return window;
}

} // namespace forms_win32

namespace forms_backend {

void StartToolkit(int&, char**) {
    // The window takes no command line; argc and argv stay as they came.
    forms_win32::RegisterClasses();
}

void WatchSystemSettings() {
    forms_win32::ApplicationWindow();
    forms_detail::ReloadDecimalSeparator();
}

void ReleaseFormsBeforeToolkitEnds(void (*release)()) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        // The forms go before the process's statics (the font, the timer window).
        std::atexit(release);
    }
}

bool ToolkitRunning() {
    return true;
}

void RunUntilClosed(TForm& form) {
    NativeControl* window = form.native();
    quit_loop = false;
    window->on_closed = [] { quit_loop = true; };
    form.Show();
    MSG message;
    while (!quit_loop && IsWindowVisible(window->hwnd)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            break;
        }
        forms_win32::Dispatch(message);
    }
    window->on_closed = nullptr;
}

void QuitLoop() {
    quit_loop = true;
    // Wakes the loop if it waits for a message.
    PostMessageW(forms_win32::ApplicationWindow(), WM_NULL, 0, 0);
}

void ProcessMessages() {
    forms_win32::PumpPending();
}

void ShowErrorBox(const TForm* form, const std::string& text) {
    HWND parent = form != nullptr ? form->native()->hwnd : nullptr;
    MessageBoxW(parent, forms_win32::Wide(text).c_str(), ApplicationName().c_str(),
                MB_OK | MB_ICONERROR);
}

} // namespace forms_backend

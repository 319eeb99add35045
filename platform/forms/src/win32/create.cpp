#include "create.h"
#include "container.h"
#include "native.h"

#include <cstdlib>
#include <string>

namespace {

// -1: no failure planned.
int creations_before_failure = -1;

HWND CreateUnlessTestFails(const forms_win32::WindowRequest& request) {
    if (creations_before_failure == 0) {
        creations_before_failure = -1;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (creations_before_failure > 0) {
        --creations_before_failure;
    }
    return CreateWindowExW(request.ex_style, request.window_class, request.text, request.style,
                           request.x, request.y, request.width, request.height, request.parent,
                           nullptr, forms_win32::Instance(), nullptr);
}

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "system error " + std::to_string(code);
    }
    return forms_win32::Utf8(message);
}

[[noreturn]] void Refused(const wchar_t* window_class, DWORD error) {
    Application.ShowException("The window could not be made (" + forms_win32::Utf8(window_class) +
                              "): " + SystemMessage(error));
    std::exit(1);
}

} // namespace

namespace forms_win32 {

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

void RegisterClasses() {
    static const bool done = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ContainerProc;
        wc.hInstance = Instance();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kContainerClass;
        RegisterClassExW(&wc);
        wc.lpszClassName = kFormClass;
        wc.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
        if (wc.hIcon == nullptr) {
            wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        }
        RegisterClassExW(&wc);
        return true;
    }();
    (void)done;
}

HWND MakeWindow(const WindowRequest& request) {
    RegisterClasses();
    HWND window = CreateUnlessTestFails(request);
    if (window == nullptr) {
        Refused(request.window_class, GetLastError());
    }
    if (request.form_font) {
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
    }
    return window;
}

HWND MakeChild(const TWinControl* parent, const wchar_t* window_class, DWORD style, DWORD ex_style,
               const wchar_t* text) {
    WindowRequest request{window_class, style | WS_CHILD | WS_CLIPSIBLINGS, ex_style, text};
    request.parent = parent != nullptr ? parent->native()->hwnd : nullptr;
    return MakeWindow(request);
}

void FailWindowCreationForTesting(int successes) {
    creations_before_failure = successes;
}

} // namespace forms_win32

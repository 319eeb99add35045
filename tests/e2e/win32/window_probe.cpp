// window-probe: reads what another program's window shows, through the window system only, for
// the end-to-end walk that drives the Windows window from outside. X input drives a Wine window,
// but the texts of its controls live in Win32, out of an X client's reach; a screenshot shows
// them to a person, this tells them to the test.
//   window-probe find TITLE           the client area in screen coordinates: LEFT TOP WIDTH HEIGHT
//   window-probe text TITLE X Y       the text of the control at client point X,Y (UTF-8)
//   window-probe usable TITLE X Y     1 when that control and every window above it are enabled
//   window-probe others TITLE         the titles of the other visible top-level windows of the
//                                     same process (an error box, a stray dialog), one a line
// The control at a point is the smallest visible window there, so a container's frame never
// hides the edit inside it. Exit status: 0 done, 1 no such window or control, 2 usage.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

// Replies from the other process are awaited this long, so a hung window fails the probe
// instead of hanging it.
constexpr UINT ReplyTimeoutMs = 5000;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// WM_GETTEXT, not GetWindowTextW: for a window of another process GetWindowTextW returns the
// caption the system keeps, which an edit control never updates.
std::optional<std::wstring> ControlText(HWND window) {
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, ReplyTimeoutMs,
                            &length) == 0) {
        return std::nullopt;
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                            reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, ReplyTimeoutMs,
                            &copied) == 0) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

HWND FindTopLevel(const std::wstring& title) {
    HWND window = FindWindowW(nullptr, title.c_str());
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

struct PointSearch {
    POINT screen;
    HWND best = nullptr;
    LONGLONG bestArea = 0;
};

BOOL CALLBACK ConsiderChild(HWND child, LPARAM data) {
    auto& search = *reinterpret_cast<PointSearch*>(data);
    RECT rect;
    if (!IsWindowVisible(child) || !GetWindowRect(child, &rect) ||
        !PtInRect(&rect, search.screen)) {
        return TRUE;
    }
    const LONGLONG area = static_cast<LONGLONG>(rect.right - rect.left) *
                          static_cast<LONGLONG>(rect.bottom - rect.top);
    // Equal areas: the later one, which the enumeration reaches below its parent.
    if (search.best == nullptr || area <= search.bestArea) {
        search.best = child;
        search.bestArea = area;
    }
    return TRUE;
}

HWND ControlAt(HWND top, int x, int y) {
    PointSearch search{{x, y}};
    if (!ClientToScreen(top, &search.screen)) {
        return nullptr;
    }
    EnumChildWindows(top, ConsiderChild, reinterpret_cast<LPARAM>(&search));
    return search.best;
}

bool Usable(HWND control, HWND top) {
    for (HWND window = control; window != nullptr; window = GetParent(window)) {
        if (!IsWindowEnabled(window)) {
            return false;
        }
        if (window == top) {
            break;
        }
    }
    return true;
}

struct OthersSearch {
    HWND main;
    DWORD process;
    std::vector<std::wstring> titles;
};

BOOL CALLBACK ConsiderTopLevel(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<OthersSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (window != search.main && process == search.process && IsWindowVisible(window)) {
        std::wstring title(256, L'\0');
        title.resize(static_cast<std::size_t>(
            GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
        search.titles.push_back(title.empty() ? L"(untitled)" : title);
    }
    return TRUE;
}

int Usage() {
    std::fprintf(stderr, "usage: window-probe find|text|usable|others TITLE [X Y]\n");
    return 2;
}

std::optional<int> Number(const wchar_t* text) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || value < -100000 || value > 100000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

int Run(const std::vector<std::wstring>& args) {
    if (args.size() < 3) {
        return Usage();
    }
    const std::wstring& command = args[1];
    const HWND top = FindTopLevel(args[2]);
    if (top == nullptr) {
        std::fprintf(stderr, "window-probe: no visible window titled \"%s\"\n",
                     Utf8(args[2]).c_str());
        return 1;
    }
    if (command == L"find" && args.size() == 3) {
        RECT client;
        POINT origin{0, 0};
        if (!GetClientRect(top, &client) || !ClientToScreen(top, &origin)) {
            return 1;
        }
        std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
        return 0;
    }
    if (command == L"others" && args.size() == 3) {
        OthersSearch search{top, 0, {}};
        GetWindowThreadProcessId(top, &search.process);
        EnumWindows(ConsiderTopLevel, reinterpret_cast<LPARAM>(&search));
        for (const std::wstring& title : search.titles) {
            std::printf("%s\n", Utf8(title).c_str());
        }
        return 0;
    }
    if ((command == L"text" || command == L"usable") && args.size() == 5) {
        const auto x = Number(args[3].c_str());
        const auto y = Number(args[4].c_str());
        if (!x || !y) {
            return Usage();
        }
        const HWND control = ControlAt(top, *x, *y);
        if (control == nullptr) {
            std::fprintf(stderr, "window-probe: no control at %d,%d\n", *x, *y);
            return 1;
        }
        if (command == L"usable") {
            std::printf("%d\n", Usable(control, top) ? 1 : 0);
            return 0;
        }
        const auto text = ControlText(control);
        if (!text) {
            std::fprintf(stderr, "window-probe: the control at %d,%d did not answer\n", *x, *y);
            return 1;
        }
        std::printf("%s\n", Utf8(*text).c_str());
        return 0;
    }
    return Usage();
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return 2;
    }
    const std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    return Run(args);
}

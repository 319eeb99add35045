// The pieces every Win32 control is made of: text conversion, the form font, the window classes,
// the container procedure and message hooks.
#include "native.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

constexpr const wchar_t* kNativeProp = L"FormsNative";

LRESULT CALLBACK HookProc(HWND window, UINT message, WPARAM wp, LPARAM lp, UINT_PTR,
                          DWORD_PTR data) {
    auto* hook = reinterpret_cast<MessageHook*>(data);
    LRESULT result = 0;
    if ((*hook)(window, message, wp, lp, result)) {
        return result;
    }
    return DefSubclassProc(window, message, wp, lp);
}

LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    // Messages before the control is attached (creation) take the default course.
    NativeControl* native = forms_win32::FromWindow(window);
    LRESULT result = 0;
    if (native != nullptr &&
        forms_win32::ContainerMessage(native, window, message, wp, lp, result)) {
        return result;
    }
    return DefWindowProcW(window, message, wp, lp);
}

std::atomic<int> refused_key_beeps{0};

} // namespace

NativeControl::NativeControl(Kind k, HWND h) : kind(k), hwnd(h) {
    forms_win32::Attach(this, hwnd);
}

NativeControl::~NativeControl() {
    // Nothing of the control may hear of its own destruction: what the hooks and handlers
    // capture is already gone.
    on_command = nullptr;
    on_notify = nullptr;
    on_closed = nullptr;
    for (Hooked& h : hooks_) {
        RemoveWindowSubclass(h.window, HookProc, reinterpret_cast<UINT_PTR>(h.hook.get()));
    }
    hooks_.clear();
    for (HWND part : parts) {
        RemovePropW(part, kNativeProp);
    }
    if (hwnd != nullptr) {
        RemovePropW(hwnd, kNativeProp);
        DestroyWindow(hwnd);
    }
}

void NativeControl::AddHook(HWND window, MessageHook hook) {
    auto owned = std::make_unique<MessageHook>(std::move(hook));
    SetWindowSubclass(window, HookProc, reinterpret_cast<UINT_PTR>(owned.get()),
                      reinterpret_cast<DWORD_PTR>(owned.get()));
    hooks_.push_back(Hooked{window, std::move(owned)});
}

namespace forms_win32 {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring WindowText(HWND window) {
    const int n = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

NativeControl* FromWindow(HWND window) {
    return window == nullptr ? nullptr : static_cast<NativeControl*>(GetPropW(window, kNativeProp));
}

void Attach(NativeControl* native, HWND window) {
    SetPropW(window, kNativeProp, native);
}

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

HFONT FormFont() {
    // The window definitions are laid out for MS Sans Serif 8 points at 96 dpi: characters 11
    // pixels high. The font lives as long as the process.
    static HFONT font = [] {
        LOGFONTW lf{};
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
        wcscpy(lf.lfFaceName, L"MS Sans Serif");
        return CreateFontIndirectW(&lf);
    }();
    return font;
}

SIZE TextExtentIn(HFONT font, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE advance{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &advance);
    LONG width = advance.cx;
    if (!text.empty()) {
        // Ink that overhangs the advance: a negative left bearing of the first character or
        // right bearing of the last.
        ABC first{};
        ABC last{};
        if (GetCharABCWidthsW(dc, text.front(), text.front(), &first) &&
            GetCharABCWidthsW(dc, text.back(), text.back(), &last)) {
            width = std::max<LONG>(width,
                                   advance.cx + std::max(0, -first.abcA) + std::max(0, -last.abcC));
        }
    }
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{width, tm.tmHeight};
}

SIZE TextExtent(const std::wstring& text) {
    return TextExtentIn(FormFont(), text);
}

int FontLineHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FormFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight;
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

HWND ParentWindow(const TWinControl* parent) {
    return parent != nullptr ? parent->native()->hwnd : nullptr;
}

HWND CreateChild(const TWinControl* parent, const wchar_t* window_class, DWORD style,
                 DWORD ex_style, const wchar_t* text) {
    RegisterClasses();
    // Siblings may overlap (the search button lies over the top strip): each paints only its own.
    HWND window = CreateWindowExW(ex_style, window_class, text, style | WS_CHILD | WS_CLIPSIBLINGS,
                                  0, 0, 0, 0, ParentWindow(parent), nullptr, Instance(), nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
    return window;
}

bool ContainerMessage(NativeControl* native, HWND window, UINT message, WPARAM wp, LPARAM lp,
                      LRESULT& result) {
    switch (message) {
    case WM_COMMAND: {
        HWND from = reinterpret_cast<HWND>(lp);
        NativeControl* child = FromWindow(from);
        if (from != nullptr && from != window && child != nullptr && child->on_command) {
            child->on_command(HIWORD(wp), from);
            result = 0;
            return true;
        }
        return false;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lp);
        NativeControl* child = FromWindow(header->hwndFrom);
        if (header->hwndFrom != window && child != nullptr && child->on_notify) {
            return child->on_notify(header, result);
        }
        return false;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // Labels, group captions, radio entries and the disabled field in the dialog colour.
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(reinterpret_cast<HWND>(lp)) ? COLOR_BTNTEXT
                                                                                 : COLOR_GRAYTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    case WM_SIZE:
        if (auto* container = dynamic_cast<TWinControl*>(native->owner)) {
            container->Realign();
        }
        return false;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
        result = 1;
        return true;
    }
    default:
        return false;
    }
}

void MakeContainer(NativeControl* native) {
    native->AddHook(native->hwnd, [native](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
        return ContainerMessage(native, w, m, wp, lp, r);
    });
}

void AddFieldHook(NativeControl* native, HWND field) {
    native->AddHook(field, [](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
        // Ctrl+A arrives as the character 1; the edit control of older systems beeps at it.
        if (m == WM_CHAR && wp == 1) {
            SendMessageW(w, EM_SETSEL, 0, -1);
            r = 0;
            return true;
        }
        return false;
    });
}

void SetFieldTextFromStart(HWND field, const std::wstring& text) {
    SetWindowTextW(field, text.c_str());
    SendMessageW(field, EM_SETSEL, 0, 0);
    SendMessageW(field, EM_SCROLLCARET, 0, 0);
}

} // namespace forms_win32

namespace forms_detail {

void RefusedKeyBeep() {
    refused_key_beeps.fetch_add(1);
    MessageBeep(MB_OK);
}

int RefusedKeyBeepCount() {
    return refused_key_beeps.load();
}

} // namespace forms_detail

#include "container.h"
#include "create.h"

namespace forms_win32 {

LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    // Messages before the control is attached (creation) take the default course.
    NativeControl* native = FromWindow(window);
    LRESULT result = 0;
    if (native != nullptr && ContainerMessage(native, window, message, wp, lp, result)) {
        return result;
    }
    return DefWindowProcW(window, message, wp, lp);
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

// The group box is a BS_GROUPBOX button that holds its controls itself; its frame is drawn
// around them.
NativeControl* MakeGroupBox(TWinControl* parent, NativeControl::Kind kind) {
    HWND w = MakeChild(parent, WC_BUTTONW, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
    auto* n = new NativeControl(kind, w);
    // Aligned children sit inside the frame and below the caption: 2 px sides and bottom,
    // 15 px top.
    n->margins = RECT{2, 15, 2, 2};
    MakeContainer(n);
    return n;
}

} // namespace forms_win32

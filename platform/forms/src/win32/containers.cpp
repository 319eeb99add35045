#include "container.h"
#include "create.h"

namespace {

NativeControl* MakePanel(TWinControl* parent) {
    HWND w = forms_win32::MakeChild(parent, forms_win32::kContainerClass, WS_CLIPCHILDREN,
                                    WS_EX_CONTROLPARENT);
    return new NativeControl(NativeControl::Kind::Panel, w);
}

} // namespace

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, MakePanel(parent)) {
    // A raised one-pixel bevel around the panel.
    NativeControl* n = native();
    n->AddHook(n->hwnd, [](HWND w, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_PAINT) {
            return false;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT rect;
        GetClientRect(w, &rect);
        DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
        EndPaint(w, &ps);
        r = 0;
        return true;
    });
}

TGroupBox::TGroupBox(TWinControl* parent)
    : TWinControl(parent, forms_win32::MakeGroupBox(parent, NativeControl::Kind::GroupBox)) {}

#include "native.h"

namespace {

NativeControl* MakePanel(TWinControl* parent) {
    HWND w = forms_win32::CreateChild(parent, forms_win32::kContainerClass, WS_CLIPCHILDREN,
                                      WS_EX_CONTROLPARENT);
    return new NativeControl(NativeControl::Kind::Panel, w);
}

// The group box is a BS_GROUPBOX button that holds its controls itself; its frame is drawn
// around them.
NativeControl* MakeGroup(TWinControl* parent, NativeControl::Kind kind) {
    HWND w = forms_win32::CreateChild(parent, WC_BUTTONW, BS_GROUPBOX | WS_CLIPCHILDREN,
                                      WS_EX_CONTROLPARENT);
    auto* n = new NativeControl(kind, w);
    // Aligned children sit inside the frame and below the caption: 2 px sides and bottom,
    // 15 px top.
    n->margins = RECT{2, 15, 2, 2};
    forms_win32::MakeContainer(n);
    return n;
}

} // namespace

namespace forms_win32 {
NativeControl* MakeGroupBox(TWinControl* parent, NativeControl::Kind kind) {
    return MakeGroup(parent, kind);
}
} // namespace forms_win32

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
    : TWinControl(parent, MakeGroup(parent, NativeControl::Kind::GroupBox)) {}

std::string TGroupBox::Caption() const {
    return forms_win32::Utf8(forms_win32::WindowText(native()->hwnd));
}

void TGroupBox::SetCaption(const std::string& caption) {
    SetWindowTextW(native()->hwnd, forms_win32::Wide(caption).c_str());
}

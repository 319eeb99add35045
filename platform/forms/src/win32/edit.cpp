#include "edit.h"
#include "create.h"
#include "native.h"

namespace {

NativeControl* MakeEdit(TWinControl* parent) {
    HWND w =
        forms_win32::MakeChild(parent, WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
    auto* n = new NativeControl(NativeControl::Kind::Edit, w);
    n->field = w;
    return n;
}

} // namespace

TEdit::TEdit(TWinControl* parent) : TControl(parent, MakeEdit(parent)) {
    forms_win32::AddFieldHook(native(), native()->hwnd);
}

namespace forms_win32 {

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

} // namespace forms_win32

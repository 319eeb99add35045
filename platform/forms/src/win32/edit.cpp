#include "native.h"

namespace {

NativeControl* MakeEdit(TWinControl* parent) {
    HWND w =
        forms_win32::CreateChild(parent, WC_EDITW, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
    auto* n = new NativeControl(NativeControl::Kind::Edit, w);
    n->field = w;
    return n;
}

} // namespace

TEdit::TEdit(TWinControl* parent) : TControl(parent, MakeEdit(parent)) {
    forms_win32::AddFieldHook(native(), native()->hwnd);
}

std::string TEdit::Text() const {
    return forms_win32::Utf8(forms_win32::WindowText(native()->hwnd));
}

void TEdit::SetText(const std::string& text) {
    const std::wstring value = forms_win32::Wide(text);
    // Setting the text would reset caret and selection and redraw even for the same text.
    if (forms_win32::WindowText(native()->hwnd) != value) {
        forms_win32::SetFieldTextFromStart(native()->hwnd, value);
    }
}

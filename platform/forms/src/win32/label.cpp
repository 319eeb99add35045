#include "create.h"
#include "native.h"

namespace {

NativeControl* MakeLabel(TWinControl* parent) {
    HWND w = forms_win32::MakeChild(parent, WC_STATICW, SS_LEFT | SS_NOPREFIX);
    auto* n = new NativeControl(NativeControl::Kind::Label, w);
    n->auto_size = true;
    return n;
}

} // namespace

TLabel::TLabel(TWinControl* parent) : TControl(parent, MakeLabel(parent)) {
    forms_win32::FitToText(native()->hwnd, L"");
}

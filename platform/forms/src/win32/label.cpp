#include "native.h"

namespace {

NativeControl* MakeLabel(TWinControl* parent) {
    HWND w = forms_win32::CreateChild(parent, WC_STATICW, SS_LEFT | SS_NOPREFIX);
    auto* n = new NativeControl(NativeControl::Kind::Label, w);
    n->auto_size = true;
    return n;
}

// A label is as wide as its text and one line of the font high.
void Fit(HWND w, const std::wstring& text) {
    const SIZE size = forms_win32::TextExtent(text);
    SetWindowPos(w, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

TLabel::TLabel(TWinControl* parent) : TControl(parent, MakeLabel(parent)) {
    Fit(native()->hwnd, L"");
}

std::string TLabel::Caption() const {
    return forms_win32::Utf8(forms_win32::WindowText(native()->hwnd));
}

void TLabel::SetCaption(const std::string& caption) {
    const std::wstring text = forms_win32::Wide(caption);
    SetWindowTextW(native()->hwnd, text.c_str());
    Fit(native()->hwnd, text);
}

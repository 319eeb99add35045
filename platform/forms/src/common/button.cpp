#include "backend.h"

std::string TButton::Caption() const {
    return forms_backend::Caption(*native());
}

void TButton::SetCaption(const std::string& caption) {
    forms_backend::SetCaption(*native(), caption);
}

// As if the operator clicked it: the focus moves to the button first (a spin edit that loses
// it clamps), then OnClick runs.
void TButton::Click() {
    if (!Usable()) {
        return;
    }
    forms_backend::FocusForClick(*this);
    forms_detail::Raise(OnClick, *this);
}

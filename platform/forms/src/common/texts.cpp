// What the simple controls show: group and label captions and an edit box's text, read and written
// through the backend's native control.
#include "backend.h"

std::string TGroupBox::Caption() const {
    return forms_backend::Caption(*native());
}

void TGroupBox::SetCaption(const std::string& caption) {
    forms_backend::SetCaption(*native(), caption);
}

std::string TLabel::Caption() const {
    return forms_backend::Caption(*native());
}

void TLabel::SetCaption(const std::string& caption) {
    forms_backend::SetCaption(*native(), caption);
}

std::string TEdit::Text() const {
    return forms_backend::FieldText(*native());
}

void TEdit::SetText(const std::string& text) {
    // Writing would reset caret and selection and redraw even for the same text.
    if (forms_backend::FieldText(*native()) != text) {
        forms_backend::SetFieldText(*native(), text);
    }
}

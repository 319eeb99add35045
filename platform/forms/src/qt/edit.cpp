#include "internal.h"

#include <QLineEdit>

namespace {
QLineEdit* Line(const TControl* c) {
    return static_cast<QLineEdit*>(forms_detail::Widget(c));
}
} // namespace

TEdit::TEdit(TWinControl* parent) : TControl(parent, new NativeControl(new QLineEdit)) {
    native()->field = Line(this);
}

std::string TEdit::Text() const {
    return forms_detail::FromQt(Line(this)->text());
}

void TEdit::SetText(const std::string& text) {
    const QString value = forms_detail::ToQt(text);
    // setText would reset caret and selection and redraw even for the same text.
    if (Line(this)->text() != value) {
        forms_detail::SetTextFromStart(Line(this), value);
    }
}

namespace forms_detail {

void SetTextFromStart(QLineEdit* field, const QString& text) {
    field->setText(text);
    field->setCursorPosition(0);
}

} // namespace forms_detail

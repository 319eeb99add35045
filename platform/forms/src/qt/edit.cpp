/*
 * Builds the edit box on a QLineEdit that doubles as its text field.
 */
#include "internal.h"

#include <QLineEdit>

TEdit::TEdit(TWinControl* parent) : TControl(parent, new NativeControl(new QLineEdit)) {
    native()->field = static_cast<QLineEdit*>(forms_detail::Widget(this));
}

/*
 * Builds a label on a QLabel marked to fit its content.
 */
#include "internal.h"

#include <QLabel>

TLabel::TLabel(TWinControl* parent) : TControl(parent, new NativeControl(new QLabel)) {
    forms_detail::Widget(this)->setProperty(forms_detail::kAutoSize, true);
    forms_detail::Widget(this)->adjustSize();
}

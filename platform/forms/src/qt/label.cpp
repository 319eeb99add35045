#include "internal.h"

#include <QLabel>

namespace {
QLabel* Text(const TControl* c) {
    return static_cast<QLabel*>(forms_detail::Widget(c));
}
} // namespace

TLabel::TLabel(TWinControl* parent) : TControl(parent, new NativeControl(new QLabel)) {
    forms_detail::Widget(this)->setProperty(forms_detail::kAutoSize, true);
    Text(this)->adjustSize();
}

std::string TLabel::Caption() const {
    return forms_detail::FromQt(Text(this)->text());
}

void TLabel::SetCaption(const std::string& caption) {
    Text(this)->setText(forms_detail::ToQt(caption));
    Text(this)->adjustSize();
}

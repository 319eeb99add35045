#include "internal.h"

#include <QFrame>
#include <QGroupBox>
#include <QMargins>

namespace {
QGroupBox* Box(const TControl* c) {
    return static_cast<QGroupBox*>(forms_detail::Widget(c));
}
} // namespace

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new NativeControl(new QFrame)) {
    auto* frame = static_cast<QFrame*>(forms_detail::Widget(this));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
}

// Aligned children of a group box sit inside its frame and below its caption, the same client
// area the desktop toolkit gives a group box: 2 px sides and bottom, 15 px top.
static const QMargins kGroupClient(2, 15, 2, 2);

TGroupBox::TGroupBox(TWinControl* parent) : TWinControl(parent, new NativeControl(new QGroupBox)) {
    forms_detail::Widget(this)->setProperty(forms_detail::kClientMargins,
                                            QVariant::fromValue(kGroupClient));
}

std::string TGroupBox::Caption() const {
    return forms_detail::FromQt(Box(this)->title());
}

void TGroupBox::SetCaption(const std::string& caption) {
    Box(this)->setTitle(forms_detail::ToQt(caption));
}

#include "internal.h"

#include <QFrame>
#include <QGroupBox>
#include <QMargins>

namespace {
// Aligned children of a group box sit inside its frame and below its caption, the same client
// area the desktop toolkit gives a group box: 2 px sides and bottom, 15 px top.
const QMargins kGroupClient(2, 15, 2, 2);

NativeControl* NewGroup() {
    auto* native = new NativeControl(new QGroupBox);
    native->widget->setProperty(forms_detail::kClientMargins, QVariant::fromValue(kGroupClient));
    return native;
}
} // namespace

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new NativeControl(new QFrame)) {
    auto* frame = static_cast<QFrame*>(forms_detail::Widget(this));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);
}

TGroupBox::TGroupBox(TWinControl* parent) : TWinControl(parent, NewGroup()) {}

#include "common/form.h"
#include "common/backend.h"
#include "common/focus.h"
#include "internal.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeySequence>
#include <QShortcut>

#include <algorithm>

using forms_detail::FormWidget;

namespace forms_detail {

void FormWidget::closeEvent(QCloseEvent* event) {
    if (form == nullptr) {
        QWidget::closeEvent(event);
        return;
    }
    switch (AskToClose(*form)) {
    case CloseOutcome::Stay:
        event->ignore();
        return;
    case CloseOutcome::Minimize:
        event->ignore();
        showMinimized();
        return;
    case CloseOutcome::Close:
        break;
    }
    event->accept();
    if (on_closed) {
        on_closed();
    }
}

bool FormWidget::focusNextPrevChild(bool next) {
    if (form == nullptr) {
        return QWidget::focusNextPrevChild(next);
    }
    if (holding_focus) {
        return false; // Qt then leaves no control with the focus
    }
    const std::vector<QWidget*> chain = FocusChain(form);
    QWidget* current = focusWidget();
    if (current == nullptr) {
        current = focus_anchor;
    }
    const auto position = std::find_if(chain.begin(), chain.end(), [current](QWidget* w) {
        return current != nullptr && (w == current || w->isAncestorOf(current));
    });
    if (position == chain.end() && focusWidget() != nullptr) {
        return QWidget::focusNextPrevChild(next);
    }
    std::optional<std::size_t> from;
    if (position != chain.end()) {
        from = static_cast<std::size_t>(position - chain.begin());
    }
    // Every widget of the chain is a stop: Qt takes TabFocus off some buttons by itself.
    const auto stop = NextStop(chain.size(), from, next, false, [&](std::size_t i) {
        const QWidget* candidate = chain[i];
        return candidate->isVisibleTo(this) && candidate->isEnabled() &&
               candidate->focusPolicy() != Qt::NoFocus;
    });
    if (stop) {
        chain[*stop]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

QFont FormFont() {
    // The window definitions are laid out for a plain sans serif 11 pixels high whose captions
    // fit the gaps between controls; PT Sans (Debian: fonts-paratype) keeps those metrics at
    // that size, where the common wider faces make labels run into their boxes. The others
    // are narrower faces that fit as well, then whatever sans serif the system has.
    QFont font;
    font.setFamilies({QStringLiteral("PT Sans"), QStringLiteral("Carlito"),
                      QStringLiteral("Liberation Sans Narrow")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

} // namespace forms_detail

namespace {
FormWidget* Window(const TForm* form) {
    return static_cast<FormWidget*>(forms_detail::Widget(form));
}
} // namespace

TForm::TForm() : TWinControl(nullptr, new NativeControl(new FormWidget)) {
    native()->is_form = true;
    FormWidget* w = Window(this);
    w->form = this;
    w->setFont(forms_detail::FormFont());
    // The desktop's close key, also where no window manager provides it.
    auto* close_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), w);
    QObject::connect(close_key, &QShortcut::activated, w, [w] { w->close(); });
}

void TForm::Close() {
    forms_detail::Widget(this)->close();
}

namespace forms_backend {

void ShowForm(TForm& form) {
    forms_detail::ApplyTabOrder(&form);
    forms_detail::Widget(&form)->show();
    forms_detail::Widget(&form)->activateWindow();
}

void FormEnding(TForm& form) {
    FormWidget* w = Window(&form);
    w->form = nullptr;
    w->on_closed = nullptr;
    w->hide();
}

void SetClientSize(NativeControl& native, const Size& size) {
    native.widget->resize(size.width, size.height);
}

Size ClientSize(const NativeControl& native) {
    return {native.widget->width(), native.widget->height()};
}

} // namespace forms_backend

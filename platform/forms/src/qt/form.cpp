#include "internal.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeySequence>
#include <QShortcut>

#include <algorithm>

using forms_detail::FormWidget;

namespace forms_detail {

void FormWidget::closeEvent(QCloseEvent* event) {
    if (form == nullptr || destroying) {
        QWidget::closeEvent(event);
        return;
    }
    TCloseAction action = caHide;
    DispatchCloseEvent(form->OnClose, form, action);
    if (action == caNone) {
        event->ignore();
        return;
    }
    if (action == caMinimize) {
        event->ignore();
        showMinimized();
        return;
    }
    event->accept();
    if (on_closed) {
        on_closed();
    }
}

bool FormWidget::focusNextPrevChild(bool next) {
    if (form == nullptr || destroying) {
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
    auto position = std::find_if(chain.begin(), chain.end(), [current](QWidget* w) {
        return current != nullptr && (w == current || w->isAncestorOf(current));
    });
    const auto n = static_cast<std::ptrdiff_t>(chain.size());
    if (position == chain.end() && focusWidget() != nullptr) {
        return QWidget::focusNextPrevChild(next);
    }
    // With no control focused, the keyboard order starts from its first or last stop.
    std::ptrdiff_t i = position != chain.end() ? position - chain.begin() : (next ? n - 1 : 0);
    for (std::ptrdiff_t step = position != chain.end() ? 1 : 0; step < n; ++step) {
        i = (i + (next ? 1 : n - 1)) % n;
        QWidget* candidate = chain[static_cast<std::size_t>(i)];
        // Every widget of the chain is a stop: Qt takes TabFocus off some buttons by itself.
        if (candidate->isVisibleTo(this) && candidate->isEnabled() &&
            candidate->focusPolicy() != Qt::NoFocus) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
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
    FormWidget* w = Window(this);
    w->form = this;
    w->setFont(forms_detail::FormFont());
    // The desktop's close key, also where no window manager provides it.
    auto* close_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), w);
    QObject::connect(close_key, &QShortcut::activated, w, [w] { w->close(); });
}

TForm::~TForm() {
    FormWidget* w = Window(this);
    // Focus moves and hide events during the teardown must not reach handlers of a window
    // whose members are already gone.
    w->destroying = true;
    w->form = nullptr;
    w->on_closed = nullptr;
    w->hide();
    while (!components_.empty()) {
        delete components_.back(); // leaves the list as it goes
    }
}

void TForm::AdoptComponent(TObject* component) {
    components_.push_back(component);
}

void TForm::ReleaseComponent(TObject* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component),
                      components_.end());
}

std::string TForm::Caption() const {
    return forms_detail::FromQt(forms_detail::Widget(this)->windowTitle());
}

void TForm::SetCaption(const std::string& caption) {
    forms_detail::Widget(this)->setWindowTitle(forms_detail::ToQt(caption));
}

void TForm::SetClientSize(int width, int height) {
    forms_detail::Widget(this)->resize(width, height);
    Realign();
}

int TForm::ClientWidth() const {
    return forms_detail::Widget(this)->width();
}
int TForm::ClientHeight() const {
    return forms_detail::Widget(this)->height();
}

void TForm::DoCreate() {
    FormWidget* w = Window(this);
    if (w->created) {
        return;
    }
    w->created = true;
    DispatchEvent(OnCreate, this);
}

void TForm::Show() {
    DoCreate();
    forms_detail::ApplyTabOrder(this);
    forms_detail::Widget(this)->show();
    forms_detail::Widget(this)->activateWindow();
}

void TForm::Close() {
    forms_detail::Widget(this)->close();
}

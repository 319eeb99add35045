// A spin edit on Qt: a line edit with two arrow buttons stacked at its right edge.
#include "common/backend.h"
#include "internal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <optional>

using forms_detail::EventHook;
using forms_detail::FromQt;

namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;

class SpinWidget : public QWidget {
public:
    SpinWidget()
        : editor(new QLineEdit(this)), up(new QToolButton(this)), down(new QToolButton(this)) {
        for (QToolButton* b : {up, down}) {
            b->setAutoRepeat(true);
            b->setAutoRepeatDelay(kFirstRepeatMs);
            b->setAutoRepeatInterval(kRepeatMs);
            b->setFocusPolicy(Qt::NoFocus);
        }
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        setFocusProxy(editor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QLineEdit* editor;
    QToolButton* up;
    QToolButton* down;

protected:
    void resizeEvent(QResizeEvent*) override {
        const int bw = std::min(16, width() / 2);
        const int half = height() / 2;
        editor->setGeometry(0, 0, width() - bw, height());
        up->setGeometry(width() - bw, 0, bw, half);
        down->setGeometry(width() - bw, half, bw, height() - half);
    }
};

// Keys the field takes whatever character they carry: navigation, deletion and modifier keys
// (no text) and shortcuts (copy, paste, undo, select all); Enter never.
std::optional<bool> AcceptedByKey(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        return false;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return true;
    }
    if (key->text().isEmpty()) {
        return true;
    }
    return std::nullopt;
}

class QtSpin final : public forms_backend::SpinPort {
public:
    QtSpin(TSpinEdit& owner, forms_backend::SpinEvents& events)
        : owner_(owner), events_(events), spin_(static_cast<SpinWidget*>(owner.native()->widget)) {
        spin_->editor->installEventFilter(&editor_hook_);
        QObject::connect(spin_->editor, &QLineEdit::textChanged, &context_,
                         [this](const QString&) { forms_detail::Raise(owner_.OnChange, owner_); });
        // A step on press and on every repeat; the release adds none.
        QObject::connect(spin_->up, &QToolButton::pressed, &context_, [this] { ArrowStep(+1); });
        QObject::connect(spin_->down, &QToolButton::pressed, &context_, [this] { ArrowStep(-1); });
    }

    void Write(const std::string& text) override {
        spin_->editor->setText(forms_detail::ToQt(text));
    }

private:
    void ArrowStep(int delta) {
        if (!spin_->editor->hasFocus()) {
            spin_->editor->setFocus(Qt::MouseFocusReason);
        }
        events_.Step(delta);
    }

    bool EditorEvent(QEvent* e) {
        if (e->type() == QEvent::FocusOut) {
            // Only a move to another control is leaving the field; a context menu or another
            // application taking the keyboard is not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                events_.FocusLeft();
            }
            return false;
        }
        if (e->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            events_.Step(key->key() == Qt::Key_Up ? +1 : -1);
            return true;
        }
        const std::optional<bool> by_key = AcceptedByKey(key);
        if (!(by_key ? *by_key : events_.Accepts(FromQt(key->text())))) {
            forms_detail::RefusedKeyBeep();
            return true;
        }
        return false;
    }

    TSpinEdit& owner_;
    forms_backend::SpinEvents& events_;
    SpinWidget* spin_;
    QObject context_; // receiver of our connections: they end with the port
    EventHook editor_hook_{[this](QObject*, QEvent* e) { return EditorEvent(e); }};
};

} // namespace

namespace forms_backend {

NativeControl* NewSpinEdit(TWinControl*) {
    auto* spin = new SpinWidget;
    auto* native = new NativeControl(spin);
    native->field = spin->editor;
    native->up = spin->up;
    native->down = spin->down;
    spin->editor->setText(QStringLiteral("0"));
    return native;
}

std::unique_ptr<SpinPort> NewSpinPort(TSpinEdit& spin, SpinEvents& events) {
    return std::make_unique<QtSpin>(spin, events);
}

} // namespace forms_backend

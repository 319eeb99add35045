#include "internal.h"
#include "spinvalue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <limits>

using forms_detail::EventHook;
using forms_detail::FromQt;
using forms_detail::ToQt;

namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;

// The field with its two arrow buttons stacked at the right edge.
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

bool AcceptedKey(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        return false;
    }
    // Shortcuts (copy, paste, undo, select all) are control keys.
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        return true;
    }
    const QString text = key->text();
    if (text.isEmpty()) {
        return true; // navigation, deletion and modifier keys
    }
    if (text == ToQt(DecimalSeparator())) {
        return true;
    }
    if (text.size() != 1) {
        return false;
    }
    const char16_t c = text[0].unicode();
    if (c < 0x20 || c == 0x7f) {
        return true; // backspace, tab, escape
    }
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

} // namespace

struct TSpinEdit::Impl {
    TSpinEdit* owner;
    SpinWidget* spin;
    int32_t min = 0;
    int32_t max = 0;
    QObject context; // receiver of our connections: they end with the Impl
    EventHook editor_hook{[this](QObject*, QEvent* e) { return EditorEvent(e); }};

    Impl(TSpinEdit* o, SpinWidget* s) : owner(o), spin(s) {
        spin->editor->installEventFilter(&editor_hook);
        QObject::connect(spin->editor, &QLineEdit::textChanged, &context, [this](const QString&) {
            if (forms_detail::EventsAllowed(owner)) {
                DispatchEvent(owner->OnChange, owner);
            }
        });
        // A step on press and on every repeat; the release adds none.
        QObject::connect(spin->up, &QToolButton::pressed, &context, [this] { ArrowStep(+1); });
        QObject::connect(spin->down, &QToolButton::pressed, &context, [this] { ArrowStep(-1); });
    }

    bool Limited() const { return min != max; }

    int32_t Value() const {
        return forms_detail::ParseSpinText(FromQt(spin->editor->text())).value_or(min);
    }

    void SetTextIfDifferent(const QString& text) {
        if (spin->editor->text() != text) {
            spin->editor->setText(text);
        }
    }

    void Step(int delta) {
        int64_t v = static_cast<int64_t>(Value()) + delta;
        if (Limited()) {
            v = std::clamp<int64_t>(v, min, max);
        }
        v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max());
        SetTextIfDifferent(QString::number(v));
    }

    void ArrowStep(int delta) {
        if (!spin->editor->hasFocus()) {
            spin->editor->setFocus(Qt::MouseFocusReason);
        }
        Step(delta);
    }

    void ClampAtFocusLoss() {
        if (!Limited()) {
            return;
        }
        // A digit string beyond 32 bits is no integer either: it reads as the minimum and stays
        // as typed, like letters, rather than turning into a limit the operator never typed.
        const auto v = forms_detail::ParseSpinText(FromQt(spin->editor->text()));
        if (!v) {
            return; // a text that is no integer stays as the operator left it
        }
        const int32_t clamped = std::clamp(*v, min, max);
        if (clamped != *v) {
            spin->editor->setText(QString::number(clamped));
        }
    }

    bool EditorEvent(QEvent* e) {
        if (e->type() == QEvent::FocusOut) {
            // Only a move to another control is leaving the field; a context menu or another
            // application taking the keyboard is not.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                ClampAtFocusLoss();
            }
            return false;
        }
        if (e->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            Step(key->key() == Qt::Key_Up ? +1 : -1);
            return true;
        }
        if (!AcceptedKey(key)) {
            forms_detail::RefusedKeyBeep();
            return true;
        }
        return false;
    }
};

TSpinEdit::TSpinEdit(TWinControl* parent) : TControl(parent, new NativeControl(new SpinWidget)) {
    impl_ = std::make_unique<Impl>(this, static_cast<SpinWidget*>(forms_detail::Widget(this)));
    native()->field = impl_->spin->editor;
    native()->up = impl_->spin->up;
    native()->down = impl_->spin->down;
    impl_->spin->editor->setText(QStringLiteral("0"));
}

TSpinEdit::~TSpinEdit() = default;

int32_t TSpinEdit::Value() const {
    return impl_->Value();
}
void TSpinEdit::SetValue(int32_t value) {
    impl_->SetTextIfDifferent(QString::number(value));
}
int32_t TSpinEdit::MinValue() const {
    return impl_->min;
}
int32_t TSpinEdit::MaxValue() const {
    return impl_->max;
}
void TSpinEdit::SetMinValue(int32_t value) {
    impl_->min = value;
}
void TSpinEdit::SetMaxValue(int32_t value) {
    impl_->max = value;
}
std::string TSpinEdit::Text() const {
    return FromQt(impl_->spin->editor->text());
}
void TSpinEdit::SetText(const std::string& text) {
    impl_->SetTextIfDifferent(ToQt(text));
}

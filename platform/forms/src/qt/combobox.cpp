#include "internal.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

using forms_detail::EventHook;
using forms_detail::FromQt;
using forms_detail::ToQt;

struct TComboBox::Impl {
    struct Strings : TStrings {
        Impl* impl;
        explicit Strings(Impl* i) : impl(i) {}
        int Count() const override { return impl->combo->count(); }
        void Add(const std::string& text) override { impl->Add(ToQt(text)); }
        void Clear() override { impl->Clear(); }
        std::string operator[](int index) const override {
            if (index < 0 || index >= Count()) {
                return {};
            }
            return FromQt(impl->combo->itemText(index));
        }
    };

    TComboBox* owner;
    QComboBox* combo;
    QLineEdit* edit;
    Strings strings{this};
    // What the operator last saw: an operator action that leaves both unchanged is no change.
    int shown_index = -1;
    QString shown_text;
    bool deleting = false;  // the key being pressed removes text
    bool from_list = false; // the operator is picking in the open list
    bool adjusting = false;
    QObject context; // receiver of our connections: they end with the Impl
    EventHook key_hook{[this](QObject*, QEvent* e) {
        if (e->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(e);
            deleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                       key->matches(QKeySequence::Cut) ||
                       key->matches(QKeySequence::DeleteStartOfWord) ||
                       key->matches(QKeySequence::DeleteEndOfWord);
        } else if (e->type() == QEvent::KeyRelease) {
            deleting = false; // an edit from elsewhere (a menu's paste) completes as typing does
        }
        return false;
    }};

    // A click or Enter in the open list is a pick, also of the entry already selected. The
    // list's own handling of the same input comes after this hook and reports the pick.
    EventHook list_hook{[this](QObject*, QEvent* e) {
        // The list takes Enter already when it is offered as a shortcut.
        const bool enter =
            (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
            (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return ||
             static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
        if (enter || e->type() == QEvent::MouseButtonRelease) {
            from_list = true;
            QTimer::singleShot(0, &context, [this] { from_list = false; });
        }
        return false;
    }};

    Impl(TComboBox* o, QComboBox* c) : owner(o), combo(c) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setDuplicatesEnabled(true);
        combo->setCompleter(nullptr); // the completion below is the one the toolkit gives
        edit = combo->lineEdit();

        QObject::connect(edit, &QLineEdit::textEdited, &context,
                         [this](const QString& text) { OnEdited(text); });
        // With the focus on the combo box (where Tab puts it) keys reach the field through the
        // combo box, which hands them on without the field's event filters: both are watched.
        edit->installEventFilter(&key_hook);
        combo->installEventFilter(&key_hook);
        QObject::connect(combo, &QComboBox::activated, &context, [this](int) { OnPicked(); });
        combo->view()->installEventFilter(&list_hook);
        combo->view()->viewport()->installEventFilter(&list_hook);
    }

    // Sets the index without the text that QComboBox would put into the field, keeping what
    // the operator sees (field, caret, selection).
    void SetIndexKeepingField(int index) {
        const QString text = edit->text();
        const int cursor = edit->cursorPosition();
        const int sel_start = edit->selectionStart();
        const int sel_len = edit->selectedText().size();
        const bool was = combo->blockSignals(true);
        combo->setCurrentIndex(index);
        combo->blockSignals(was);
        if (edit->text() != text) {
            edit->setText(text);
        }
        if (sel_start >= 0 && sel_len > 0) {
            edit->setSelection(sel_start, sel_len);
        } else {
            edit->setCursorPosition(cursor);
        }
    }

    int FirstEntryBeginning(const QString& text) const {
        if (text.isEmpty()) {
            return -1;
        }
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                return i;
            }
        }
        return -1;
    }

    void OnEdited(const QString& text) {
        if (adjusting) {
            return;
        }
        adjusting = true;
        // Completing after a deletion would put back what the operator just removed.
        const bool complete = !deleting && edit->cursorPosition() == text.size();
        deleting = false;
        const int match = FirstEntryBeginning(text);
        SetIndexKeepingField(match);
        if (match >= 0 && complete) {
            const QString entry = combo->itemText(match);
            const QString full = text + entry.mid(text.size());
            if (full != text) {
                edit->setText(full);
                edit->setSelection(text.size(), full.size() - text.size());
            }
        }
        adjusting = false;
        Changed();
    }

    // A pick from the list always changes; a step with the arrow keys in the closed field (or
    // Enter there) only when it moved the selection or the text.
    void OnPicked() {
        const bool picked = from_list;
        from_list = false;
        if (!picked && combo->currentIndex() == shown_index && edit->text() == shown_text) {
            return;
        }
        Changed();
    }

    void Changed() {
        Remember();
        if (forms_detail::EventsAllowed(owner)) {
            DispatchEvent(owner->OnChange, owner);
        }
    }

    void Remember() {
        shown_index = combo->currentIndex();
        shown_text = edit->text();
    }

    void Add(const QString& text) {
        const int index = combo->currentIndex();
        const QString field = edit->text();
        const bool was = combo->blockSignals(true);
        adjusting = true;
        combo->addItem(text);
        // An editable QComboBox selects the first entry added to an empty list by itself.
        if (combo->currentIndex() != index) {
            combo->setCurrentIndex(index);
        }
        if (edit->text() != field) {
            edit->setText(field);
        }
        adjusting = false;
        combo->blockSignals(was);
        Remember();
    }

    void Clear() {
        const bool was = combo->blockSignals(true);
        adjusting = true;
        combo->clear();
        combo->setCurrentIndex(-1);
        edit->clear();
        adjusting = false;
        combo->blockSignals(was);
        Remember();
    }

    void SetItemIndex(int index) {
        const bool was = combo->blockSignals(true);
        adjusting = true;
        const bool valid = index >= 0 && index < combo->count();
        combo->setCurrentIndex(valid ? index : -1);
        forms_detail::SetTextFromStart(edit, valid ? combo->itemText(index) : QString());
        adjusting = false;
        combo->blockSignals(was);
        Remember();
    }

    void SetText(const QString& text) {
        const bool was = combo->blockSignals(true);
        adjusting = true;
        const int exact = combo->findText(text, Qt::MatchFixedString); // case ignored
        combo->setCurrentIndex(exact);
        forms_detail::SetTextFromStart(edit, text);
        adjusting = false;
        combo->blockSignals(was);
        Remember();
    }
};

TComboBox::TComboBox(TWinControl* parent) : TControl(parent, new NativeControl(new QComboBox)) {
    impl_ = std::make_unique<Impl>(this, static_cast<QComboBox*>(forms_detail::Widget(this)));
    native()->field = impl_->edit;
}

TComboBox::~TComboBox() = default;

TStrings& TComboBox::Items() {
    return impl_->strings;
}
int TComboBox::ItemIndex() const {
    return impl_->combo->currentIndex();
}
void TComboBox::SetItemIndex(int index) {
    impl_->SetItemIndex(index);
}
std::string TComboBox::Text() const {
    return FromQt(impl_->edit->text());
}
void TComboBox::SetText(const std::string& text) {
    impl_->SetText(ToQt(text));
}

// A combo box on Qt: an editable QComboBox whose own insertion and completion are off; the
// shared part decides selection and completion.
#include "common/backend.h"
#include "internal.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

using forms_detail::EventHook;

namespace {

QString Q(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

bool DeletingKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
           key->matches(QKeySequence::Cut) || key->matches(QKeySequence::DeleteStartOfWord) ||
           key->matches(QKeySequence::DeleteEndOfWord);
}

class QtCombo final : public forms_backend::ComboPort {
public:
    QtCombo(TComboBox& owner, forms_backend::ComboEvents& events)
        : events_(events), combo_(static_cast<QComboBox*>(owner.native()->widget)),
          edit_(combo_->lineEdit()) {
        // Qt reports the operator's edits only, the ones that leave the text as it was too.
        QObject::connect(edit_, &QLineEdit::textEdited, &context_,
                         [this](const QString&) { events_.Edited(true); });
        // With the focus on the combo box (where Tab puts it) keys reach the field through the
        // combo box, which hands them on without the field's event filters: both are watched.
        edit_->installEventFilter(&key_hook_);
        combo_->installEventFilter(&key_hook_);
        QObject::connect(combo_, &QComboBox::activated, &context_,
                         [this](int) { events_.Picked(std::exchange(from_list_, false)); });
        combo_->view()->installEventFilter(&list_hook_);
        combo_->view()->viewport()->installEventFilter(&list_hook_);
    }

    int Count() const override { return combo_->count(); }
    std::u16string Item(int index) const override {
        return combo_->itemText(index).toStdU16String();
    }
    int Index() const override { return combo_->currentIndex(); }
    std::u16string FieldText() const override { return edit_->text().toStdU16String(); }
    bool CaretAtEnd() const override { return edit_->cursorPosition() == edit_->text().size(); }

    int FirstEntryBeginning(const std::u16string& text) const override {
        if (text.empty()) {
            return -1;
        }
        const QString typed = Q(text);
        for (int i = 0; i < combo_->count(); ++i) {
            if (combo_->itemText(i).startsWith(typed, Qt::CaseInsensitive)) {
                return i;
            }
        }
        return -1;
    }

    int EntryEqualTo(const std::u16string& text) const override {
        return combo_->findText(Q(text), Qt::MatchFixedString); // case ignored
    }

    void Add(const std::u16string& text) override {
        const int index = combo_->currentIndex();
        const QString field = edit_->text();
        const bool was = combo_->blockSignals(true);
        combo_->addItem(Q(text));
        // An editable QComboBox selects the first entry added to an empty list by itself.
        if (combo_->currentIndex() != index) {
            combo_->setCurrentIndex(index);
        }
        if (edit_->text() != field) {
            edit_->setText(field);
        }
        combo_->blockSignals(was);
    }

    void Clear() override {
        const bool was = combo_->blockSignals(true);
        combo_->clear();
        combo_->setCurrentIndex(-1);
        edit_->clear();
        combo_->blockSignals(was);
    }

    // QComboBox would put the entry's text into the field.
    void SelectKeepingField(int index) override {
        const QString text = edit_->text();
        const int cursor = edit_->cursorPosition();
        const int sel_start = edit_->selectionStart();
        const auto sel_len = edit_->selectedText().size();
        const bool was = combo_->blockSignals(true);
        combo_->setCurrentIndex(index);
        combo_->blockSignals(was);
        if (edit_->text() != text) {
            edit_->setText(text);
        }
        if (sel_start >= 0 && sel_len > 0) {
            edit_->setSelection(sel_start, static_cast<int>(sel_len));
        } else {
            edit_->setCursorPosition(cursor);
        }
    }

    void ShowCompletion(const std::u16string& text, std::size_t from) override {
        const QString full = Q(text);
        edit_->setText(full);
        edit_->setSelection(static_cast<int>(from),
                            static_cast<int>(full.size()) - static_cast<int>(from));
    }

    void Show(int index, const std::u16string& text) override {
        const bool was = combo_->blockSignals(true);
        combo_->setCurrentIndex(index);
        forms_detail::SetTextFromStart(edit_, Q(text));
        combo_->blockSignals(was);
    }

private:
    forms_backend::ComboEvents& events_;
    QComboBox* combo_;
    QLineEdit* edit_;
    bool from_list_ = false; // the operator is picking in the open list
    QObject context_;        // receiver of our connections: they end with the port
    EventHook key_hook_{[this](QObject*, QEvent* e) {
        if (e->type() == QEvent::KeyPress) {
            events_.KeyDown(DeletingKey(static_cast<QKeyEvent*>(e)));
        } else if (e->type() == QEvent::KeyRelease) {
            events_.KeyUp();
        }
        return false;
    }};
    // A click or Enter in the open list is a pick, also of the entry already selected. The
    // list's own handling of the same input comes after this hook and reports the pick.
    EventHook list_hook_{[this](QObject*, QEvent* e) {
        // The list takes Enter already when it is offered as a shortcut.
        const bool enter =
            (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
            (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return ||
             static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter);
        if (enter || e->type() == QEvent::MouseButtonRelease) {
            from_list_ = true;
            QTimer::singleShot(0, &context_, [this] { from_list_ = false; });
        }
        return false;
    }};
};

} // namespace

namespace forms_backend {

NativeControl* NewComboBox(TWinControl*) {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setDuplicatesEnabled(true);
    combo->setCompleter(nullptr); // the completion the shared part gives is the one to have
    auto* native = new NativeControl(combo);
    native->field = combo->lineEdit();
    return native;
}

std::unique_ptr<ComboPort> NewComboPort(TComboBox& combo, ComboEvents& events) {
    return std::make_unique<QtCombo>(combo, events);
}

} // namespace forms_backend

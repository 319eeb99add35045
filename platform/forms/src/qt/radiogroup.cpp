#include "internal.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QRadioButton>

#include <algorithm>

using forms_detail::EventHook;

struct TRadioGroup::Impl {
    struct Strings : TStrings {
        Impl* impl;
        explicit Strings(Impl* i) : impl(i) {}
        int Count() const override { return static_cast<int>(impl->buttons.size()); }
        void Add(const std::string& text) override { impl->Add(text); }
        void Clear() override { impl->Clear(); }
        std::string operator[](int index) const override {
            if (index < 0 || index >= Count()) {
                return {};
            }
            return forms_detail::FromQt(impl->buttons[index]->text());
        }
    };

    TRadioGroup* owner;
    QGroupBox* box;
    QButtonGroup group;
    std::vector<QAbstractButton*>& buttons; // the native control's entries, children of the box
    int columns = 1;
    bool programmatic = false;
    Strings strings{this};
    EventHook resize_hook{[this](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) {
            Arrange();
        }
        return false;
    }};

    Impl(TRadioGroup* o, QGroupBox* b) : owner(o), box(b), buttons(o->native()->items) {
        group.setExclusive(true);
        box->installEventFilter(&resize_hook);
        // Only a change of the checked entry is a click: the checked one again toggles nothing.
        QObject::connect(&group, &QButtonGroup::idToggled, &resize_hook, [this](int, bool on) {
            if (on && !programmatic && forms_detail::EventsAllowed(owner)) {
                DispatchEvent(owner->OnClick, owner);
            }
        });
    }

    void Add(const std::string& text) {
        auto* button = new QRadioButton(forms_detail::ToQt(text), box);
        button->setAutoExclusive(false); // the button group keeps them exclusive
        group.addButton(button, static_cast<int>(buttons.size()));
        buttons.push_back(button);
        button->show();
        Arrange();
        forms_detail::ApplyTabOrder(owner);
    }

    void Clear() {
        programmatic = true;
        for (QAbstractButton* b : buttons) {
            group.removeButton(b);
            delete b;
        }
        buttons.clear();
        programmatic = false;
    }

    // Entries fill the columns top to bottom, columns left to right, evenly spaced inside the
    // frame below the caption, as the desktop toolkit lays out a radio group.
    void Arrange() {
        if (buttons.empty()) {
            return;
        }
        const int count = static_cast<int>(buttons.size());
        const int cols = std::clamp(columns, 1, count);
        const int per_col = (count + cols - 1) / cols;
        const int text_h = QFontMetrics(box->font()).height();
        const int width = std::max(0, (box->width() - 10) / cols);
        const int avail = std::max(0, box->height() - text_h - 5);
        const int height = std::max(1, avail / per_col);
        const int top = text_h + 1 + (avail % per_col) / 2;
        for (int i = 0; i < count; ++i) {
            const int col = i / per_col;
            const int row = i % per_col;
            buttons[i]->setGeometry(col * width + 8, row * height + top, width, height);
        }
    }
};

TRadioGroup::TRadioGroup(TWinControl* parent)
    : TWinControl(parent, new NativeControl(new QGroupBox)) {
    impl_ = std::make_unique<Impl>(this, static_cast<QGroupBox*>(forms_detail::Widget(this)));
}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::Caption() const {
    return forms_detail::FromQt(impl_->box->title());
}

void TRadioGroup::SetCaption(const std::string& caption) {
    impl_->box->setTitle(forms_detail::ToQt(caption));
}

TStrings& TRadioGroup::Items() {
    return impl_->strings;
}

void TRadioGroup::SetColumns(int columns) {
    impl_->columns = std::max(1, columns);
    impl_->Arrange();
}

int TRadioGroup::Columns() const {
    return impl_->columns;
}

int TRadioGroup::ItemIndex() const {
    return impl_->group.checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    impl_->programmatic = true;
    if (index >= 0 && index < static_cast<int>(impl_->buttons.size())) {
        impl_->buttons[index]->setChecked(true);
    } else if (QAbstractButton* checked = impl_->group.checkedButton()) {
        impl_->group.setExclusive(false);
        checked->setChecked(false);
        impl_->group.setExclusive(true);
    }
    impl_->programmatic = false;
}

// The radio group's rules: which entry is checked, when that is a click, and where the entries
// stand. The entries themselves are the backend's native buttons.
#include "backend.h"

#include <algorithm>

struct TRadioGroup::Impl final : forms_backend::RadioEvents {
    struct Strings : TStrings {
        Impl* impl;
        explicit Strings(Impl* i) : impl(i) {}
        int Count() const override { return impl->port->Count(); }
        void Add(const std::string& text) override { impl->Add(text); }
        void Clear() override { impl->Clear(); }
        std::string operator[](int index) const override {
            if (index < 0 || index >= Count()) {
                return {};
            }
            return impl->port->Text(index);
        }
    };

    TRadioGroup* owner;
    int columns = 1;
    int index = -1;
    Strings strings{this};
    std::unique_ptr<forms_backend::RadioPort> port;

    explicit Impl(TRadioGroup* o) : owner(o), port(forms_backend::NewRadioPort(*o, *this)) {}

    // Only a change of the checked entry is a click: the checked one again changes nothing.
    void Checked(int i) override {
        if (i < 0 || i >= port->Count() || i == index) {
            return;
        }
        index = i;
        port->Check(i);
        forms_detail::Raise(owner->OnClick, *owner);
    }

    void Resized() override { Arrange(); }

    void Select(int i) {
        index = i >= 0 && i < port->Count() ? i : -1;
        port->Check(index);
    }

    void Add(const std::string& text) {
        port->Add(text);
        Arrange();
        forms_backend::TabOrderChanged(*owner);
    }

    void Clear() {
        index = -1;
        port->Clear();
    }

    // Entries fill the columns top to bottom, columns left to right, evenly spaced inside the
    // frame below the caption, as the desktop toolkit lays out a radio group.
    void Arrange() {
        const int count = port->Count();
        if (count == 0) {
            return;
        }
        const forms_detail::Size box = port->Area();
        const int cols = std::clamp(columns, 1, count);
        const int per_col = (count + cols - 1) / cols;
        const int text_h = port->LineHeight();
        const int width = std::max(0, (box.width - 10) / cols);
        const int avail = std::max(0, box.height - text_h - 5);
        const int height = std::max(1, avail / per_col);
        const int top = text_h + 1 + (avail % per_col) / 2;
        for (int i = 0; i < count; ++i) {
            const int col = i / per_col;
            const int row = i % per_col;
            port->PlaceEntry(i, {col * width + 8, row * height + top, width, height});
        }
    }
};

TRadioGroup::TRadioGroup(TWinControl* parent)
    : TWinControl(parent, forms_backend::NewRadioGroup(parent)) {
    impl_ = std::make_unique<Impl>(this);
}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::Caption() const {
    return forms_backend::Caption(*native());
}

void TRadioGroup::SetCaption(const std::string& caption) {
    forms_backend::SetCaption(*native(), caption);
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
    return impl_->index;
}

void TRadioGroup::SetItemIndex(int index) {
    impl_->Select(index);
}

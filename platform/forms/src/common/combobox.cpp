// The combo box's rules: what the operator's edit selects and completes, which of the operator's
// actions are a change, and what the program's changes leave shown. The list and the field are
// the backend's native combo box.
#include "backend.h"

#include <algorithm>

using forms_backend::ToUtf16;
using forms_backend::ToUtf8;

struct TComboBox::Impl final : forms_backend::ComboEvents {
    struct Strings : TStrings {
        Impl* impl;
        explicit Strings(Impl* i) : impl(i) {}
        int Count() const override { return impl->port->Count(); }
        void Add(const std::string& text) override { impl->Add(ToUtf16(text)); }
        void Clear() override { impl->Clear(); }
        std::string operator[](int index) const override {
            if (index < 0 || index >= Count()) {
                return {};
            }
            return ToUtf8(impl->port->Item(index));
        }
    };

    TComboBox* owner;
    Strings strings{this};
    // What the operator last saw: an operator action that leaves both unchanged is no change.
    int shown_index = -1;
    std::u16string shown_text;
    bool deleting = false;  // the key being pressed removes text
    bool adjusting = false; // the program itself changes list or field
    std::unique_ptr<forms_backend::ComboPort> port;

    explicit Impl(TComboBox* o) : owner(o), port(forms_backend::NewComboPort(*o, *this)) {}

    bool Adjusting() const override { return adjusting; }
    void KeyDown(bool deletes) override { deleting = deletes; }
    // An edit from elsewhere (a menu's paste) completes as typing does.
    void KeyUp() override { deleting = false; }

    // Every edit selects the first entry the text begins, also one that left the text as it
    // was (a letter typed over the same one selected): the field still names that entry. With
    // the caret at the end, the entry completes the text, its added part selected, except
    // after a deletion, where completing would put back what the operator just removed.
    void Edited(bool by_input) override {
        if (adjusting || (!by_input && port->FieldText() == shown_text)) {
            return;
        }
        adjusting = true;
        const std::u16string text = port->FieldText();
        const bool complete = !deleting && port->CaretAtEnd();
        deleting = false;
        const int match = port->FirstEntryBeginning(text);
        port->SelectKeepingField(match);
        if (match >= 0 && complete) {
            const std::u16string entry = port->Item(match);
            const std::u16string full = text + entry.substr(std::min(text.size(), entry.size()));
            if (full != text) {
                port->ShowCompletion(full, text.size());
            }
        }
        adjusting = false;
        Changed();
    }

    // A pick from the list always changes; a step with the arrow keys in the closed field (or
    // Enter there) only when it moved the selection or the text.
    void Picked(bool from_list) override {
        if (!from_list && port->Index() == shown_index && port->FieldText() == shown_text) {
            return;
        }
        Changed();
    }

    void Changed() {
        Remember();
        forms_detail::Raise(owner->OnChange, *owner);
    }

    void Remember() {
        shown_index = port->Index();
        shown_text = port->FieldText();
    }

    void Add(const std::u16string& text) {
        adjusting = true;
        port->Add(text);
        adjusting = false;
        Remember();
    }

    void Clear() {
        adjusting = true;
        port->Clear();
        adjusting = false;
        Remember();
    }

    void Show(int index, const std::u16string& text) {
        adjusting = true;
        port->Show(index, text);
        adjusting = false;
        Remember();
    }
};

TComboBox::TComboBox(TWinControl* parent) : TControl(parent, forms_backend::NewComboBox(parent)) {
    impl_ = std::make_unique<Impl>(this);
}

TComboBox::~TComboBox() = default;

TStrings& TComboBox::Items() {
    return impl_->strings;
}
int TComboBox::ItemIndex() const {
    return impl_->port->Index();
}
void TComboBox::SetItemIndex(int index) {
    const bool valid = index >= 0 && index < impl_->port->Count();
    impl_->Show(valid ? index : -1, valid ? impl_->port->Item(index) : std::u16string());
}
std::string TComboBox::Text() const {
    return ToUtf8(impl_->port->FieldText());
}
void TComboBox::SetText(const std::string& text) {
    const std::u16string wanted = ToUtf16(text);
    impl_->Show(impl_->port->EntryEqualTo(wanted), wanted);
}

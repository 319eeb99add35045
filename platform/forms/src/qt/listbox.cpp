/*
 * Presents a list box's entries as a string list that keeps no copy, so each call works directly
 * on the QListWidget.
 */
#include "internal.h"

#include <QListWidget>

struct TListBox::Impl : TStrings {
    QListWidget* list;
    explicit Impl(QListWidget* l) : list(l) {}
    int Count() const override { return list->count(); }
    void Add(const std::string& text) override { list->addItem(forms_detail::ToQt(text)); }
    void Clear() override { list->clear(); }
    std::string operator[](int index) const override {
        // Outside 0 to Count() - 1 the result is an empty string, since item() gives null there.
        if (index < 0 || index >= Count()) {
            return {};
        }
        return forms_detail::FromQt(list->item(index)->text());
    }
};

TListBox::TListBox(TWinControl* parent) : TControl(parent, new NativeControl(new QListWidget)) {
    impl_ = std::make_unique<Impl>(static_cast<QListWidget*>(forms_detail::Widget(this)));
}

TListBox::~TListBox() = default;

TStrings& TListBox::Items() {
    return *impl_;
}

// A radio group on Qt: a group box with one radio button per entry, kept exclusive by a button
// group.
#include "common/backend.h"
#include "internal.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QRadioButton>

using forms_detail::EventHook;

namespace {

class QtRadio final : public forms_backend::RadioPort {
public:
    QtRadio(TRadioGroup& owner, forms_backend::RadioEvents& events)
        : box_(static_cast<QGroupBox*>(forms_detail::Widget(&owner))),
          buttons_(owner.native()->items), resize_hook_([&events](QObject*, QEvent* e) {
              if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) {
                  events.Resized();
              }
              return false;
          }) {
        group_.setExclusive(true);
        box_->installEventFilter(&resize_hook_);
        // Qt toggles only a change of the checked entry; the program's own checks come back
        // here too and are no change for the shared part then.
        QObject::connect(&group_, &QButtonGroup::idToggled, &resize_hook_,
                         [&events](int id, bool on) {
                             if (on) {
                                 events.Checked(id);
                             }
                         });
    }

    int Count() const override { return static_cast<int>(buttons_.size()); }

    std::string Text(int index) const override {
        return forms_detail::FromQt(buttons_[static_cast<std::size_t>(index)]->text());
    }

    void Add(const std::string& text) override {
        auto* button = new QRadioButton(forms_detail::ToQt(text), box_);
        button->setAutoExclusive(false); // the button group keeps them exclusive
        group_.addButton(button, static_cast<int>(buttons_.size()));
        buttons_.push_back(button);
        button->show();
    }

    void Clear() override {
        for (QAbstractButton* b : buttons_) {
            group_.removeButton(b);
            delete b;
        }
        buttons_.clear();
    }

    void Check(int index) override {
        if (index >= 0 && index < Count()) {
            buttons_[static_cast<std::size_t>(index)]->setChecked(true);
        } else if (QAbstractButton* checked = group_.checkedButton()) {
            group_.setExclusive(false);
            checked->setChecked(false);
            group_.setExclusive(true);
        }
    }

    forms_detail::Size Area() const override { return {box_->width(), box_->height()}; }

    int LineHeight() const override { return QFontMetrics(box_->font()).height(); }

    void PlaceEntry(int index, const forms_detail::Rect& r) override {
        buttons_[static_cast<std::size_t>(index)]->setGeometry(r.left, r.top, r.width, r.height);
    }

private:
    QGroupBox* box_;
    std::vector<QAbstractButton*>& buttons_; // the native control's entries, children of the box
    EventHook resize_hook_;
    QButtonGroup group_;
};

} // namespace

namespace forms_backend {

NativeControl* NewRadioGroup(TWinControl*) {
    return new NativeControl(new QGroupBox);
}

std::unique_ptr<RadioPort> NewRadioPort(TRadioGroup& group, RadioEvents& events) {
    return std::make_unique<QtRadio>(group, events);
}

} // namespace forms_backend

// The members of TControl and TWinControl that need no toolkit: the parent's list, the layout of
// aligned controls, positions and names. The own enabled state is the backend's (control.cpp in
// each backend folder).
#include "backend.h"
#include "children.h"

#include <algorithm>

using forms_backend::Core;

TControl::TControl(TWinControl* parent, NativeControl* native) : parent_(parent), native_(native) {
    Core(*native_).owner = this;
    if (parent_ != nullptr) {
        parent_->children_->list.push_back(this);
        forms_backend::Joined(*this);
    }
}

TControl::~TControl() {
    if (parent_ != nullptr) {
        auto& list = parent_->children_->list;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    forms_backend::Destroy(native_);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    forms_backend::SetBounds(*native_, {left, top, width, height});
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        container->Realign();
    }
    if (align_ != alNone && parent_ != nullptr) {
        parent_->Realign();
    }
}

int TControl::Left() const {
    return forms_backend::Bounds(*native_).left;
}
int TControl::Top() const {
    return forms_backend::Bounds(*native_).top;
}
int TControl::Width() const {
    return forms_backend::Bounds(*native_).width;
}
int TControl::Height() const {
    return forms_backend::Bounds(*native_).height;
}

bool TControl::Usable() const {
    for (const TControl* c = this; c != nullptr; c = c->parent_) {
        if (!c->Enabled()) {
            return false;
        }
    }
    return true;
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (parent_ != nullptr) {
        parent_->Realign();
    }
}

void TControl::SetTabOrder(int order) {
    tab_order_ = order;
    forms_backend::TabOrderChanged(*this);
}

void TControl::SetName(const std::string& name) {
    name_ = name;
    forms_backend::NameChanged(*native_, name);
}

TWinControl::TWinControl(TWinControl* parent, NativeControl* native)
    : TControl(parent, native), children_(std::make_unique<Children>()) {
    forms_backend::ContainerMade(*this);
}

TWinControl::~TWinControl() {
    // Children go before the container's own window; each one leaves the list as it goes.
    forms_backend::ContainerEnding(*this);
    while (!children_->list.empty()) {
        delete children_->list.back();
    }
}

const std::vector<TControl*>& TWinControl::Controls() const {
    return children_->list;
}

// The top strips in their order from the top, each as wide as the client area; then the
// filling ones in what is left below them.
void TWinControl::Realign() {
    if (children_ == nullptr) {
        return; // the window is still being made
    }
    const forms_detail::Rect client = forms_backend::ClientArea(*native());
    std::vector<TControl*> tops;
    std::vector<TControl*> fills;
    for (TControl* c : children_->list) {
        if (c->Align() == alTop) {
            tops.push_back(c);
        } else if (c->Align() == alClient) {
            fills.push_back(c);
        }
    }
    std::stable_sort(tops.begin(), tops.end(),
                     [](TControl* a, TControl* b) { return a->Top() < b->Top(); });
    const auto place = [](TControl* c, const forms_detail::Rect& r) {
        forms_backend::Place(*c->native(), r);
        if (auto* container = dynamic_cast<TWinControl*>(c)) {
            container->Realign();
        }
    };
    const int width = std::max(0, client.width);
    int y = client.top;
    for (TControl* c : tops) {
        const int h = c->Height();
        place(c, {client.left, y, width, h});
        y += h;
    }
    const int rest = std::max(0, client.top + client.height - y);
    for (TControl* c : fills) {
        place(c, {client.left, y, width, rest});
    }
}

#include "backend.h"

namespace forms_detail {

const TControl& RootOf(const TControl& control) {
    const TControl* root = &control;
    while (root->Parent() != nullptr) {
        root = root->Parent();
    }
    return *root;
}

bool EventsAllowed(const TControl& control) {
    // Read from the native form, which outlives the form object's own destructor while the
    // controls inside it go.
    const ControlCore& root = forms_backend::Core(*RootOf(control).native());
    return !root.is_form || (root.created && !root.destroying);
}

void Raise(const TNotifyEvent& handler, TControl& sender) {
    if (EventsAllowed(sender)) {
        DispatchEvent(handler, &sender);
    }
}

} // namespace forms_detail

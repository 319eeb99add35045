// What every native control carries for the members written once, whatever the toolkit, and
// the rule of when a control may raise its events.
#pragma once

#include "forms/forms.h"

namespace forms_detail {

// Each backend's NativeControl is a ControlCore: the shared members keep their state here.
struct ControlCore {
    TControl* owner = nullptr; // the forms control this belongs to, set by TControl
    // A form's life: its controls raise events once its creation has started (DoCreate) and no
    // more once it is being torn down.
    bool is_form = false;
    bool created = false;
    bool destroying = false;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The control at the top of the control's parents (the control itself when it has none).
const TControl& RootOf(const TControl& control);

// False while the control's form is still being built or is being destroyed: a control raises
// no event then. A control outside any form always may.
bool EventsAllowed(const TControl& control);

// Runs the handler through the dispatch when the control may raise events.
void Raise(const TNotifyEvent& handler, TControl& sender);

} // namespace forms_detail

// The keyboard order of a form as Win32 windows: Tab and Shift+Tab walk it, containers
// included, and wrap.
#pragma once

#include "native.h"

#include <vector>

namespace forms_win32 {

struct FocusStop {
    HWND target; // what SetFocus is given
    const TControl* control;
};
std::vector<FocusStop> FocusChain(const TWinControl* root);
// Moves the focus one stop on (or back) from the focused control, wrapping.
void MoveFocus(NativeControl* form, bool forward);

} // namespace forms_win32

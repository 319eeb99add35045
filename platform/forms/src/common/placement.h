// Where a window opens on the screen: wholly inside the work area of its monitor, as close to
// its own place as that allows. A window that cannot be seen whole cannot be used.
#pragma once

#include "core.h"

namespace forms_detail {

// The top-left corner for a window whose outer rectangle (frame and caption included) is
// `outer`, inside `work`: `outer`'s own corner where the rectangle fits; else moved the least
// distance that makes it fit; a dimension longer than the work area's starts at the work area's
// start (its top or left edge stays reachable, the caption with it).
Point PlaceInWorkArea(const Rect& outer, const Rect& work);

// Moves the form's window, before it is first shown, from where its rectangle puts it to the
// place PlaceInWorkArea gives in the work area of the monitor holding its top-left corner (else
// of the primary monitor). Its size stays.
void PlaceOnScreen(TForm& form);

} // namespace forms_detail

// The editing habits every one-line field shares.
#pragma once

#include "native.h"

namespace forms_win32 {

// Ctrl+A selects the whole text.
void AddFieldHook(NativeControl* native, HWND field);

} // namespace forms_win32

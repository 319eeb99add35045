// What a container window does for the controls inside it: notifications passed to the control
// they came from, the dialog colours, the layout on resize. The backend's own container class
// runs it; a subclassed group box gets it as a hook.
#pragma once

#include "native.h"

namespace forms_win32 {

LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
bool ContainerMessage(NativeControl* native, HWND window, UINT message, WPARAM wp, LPARAM lp,
                      LRESULT& result);
void MakeContainer(NativeControl* native);
// A BS_GROUPBOX button that holds its controls itself (group box, radio group).
NativeControl* MakeGroupBox(TWinControl* parent, NativeControl::Kind kind);

} // namespace forms_win32

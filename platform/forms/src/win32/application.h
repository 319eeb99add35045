// The message loop and the application's own window.
#pragma once

#include <windows.h>

namespace forms_win32 {

// Runs one message through the forms' keyboard rules and the window; false on WM_QUIT.
void Dispatch(MSG& message);
bool PumpPending();

// A hidden top-level window of the application: timers and system broadcasts come to it.
HWND ApplicationWindow();

// A tick of timer `id` on the application window (timer.cpp).
void TimerTicked(UINT_PTR id);

} // namespace forms_win32

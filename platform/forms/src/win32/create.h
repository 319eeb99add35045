// The window classes of this backend and the one place its windows are made. A window the
// system refuses to make leaves the program without its window: the error box says which window
// and why, and the program ends with status 1.
#pragma once

#include "forms/forms.h"

#include <windows.h>

namespace forms_win32 {

inline constexpr const wchar_t* kContainerClass = L"FormsContainer";
inline constexpr const wchar_t* kFormClass = L"FormsWindow";
inline constexpr const wchar_t* kApplicationClass = L"FormsApplication";

HINSTANCE Instance();
// Registers the backend's window classes; runs once per process.
void RegisterClasses();

struct WindowRequest {
    const wchar_t* window_class;
    DWORD style = 0;
    DWORD ex_style = 0;
    const wchar_t* text = L"";
    HWND parent = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool form_font = true; // a window that shows text shows it in the form font
};

// Makes the window; never returns a null window.
HWND MakeWindow(const WindowRequest& request);
// A child window of a container, hidden until the control joins it; siblings may overlap (the
// search button lies over the top strip): each paints only its own.
HWND MakeChild(const TWinControl* parent, const wchar_t* window_class, DWORD style,
               DWORD ex_style = 0, const wchar_t* text = L"");

// Makes the window creation after `successes` more successful ones fail as the system's
// refusal would (tests only).
void FailWindowCreationForTesting(int successes);

} // namespace forms_win32

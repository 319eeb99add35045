// The Win32 side of a control: its windows and what the container window hears for it. Only
// this backend and its test driver include this.
#pragma once

#include "common/beep.h"
#include "common/core.h"
#include "font.h"
#include "forms/forms.h"
#include "texts.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <vector>

// Handles a message before the window's own procedure: true when it is done, with the result.
using MessageHook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

struct NativeControl : forms_detail::ControlCore {
    enum class Kind {
        Form,
        Panel,
        GroupBox,
        RadioGroup,
        Button,
        Edit,
        Label,
        ComboBox,
        ListBox,
        SpinEdit
    };

    NativeControl(Kind k, HWND h);
    ~NativeControl();
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    Kind kind;
    HWND hwnd; // the control's own window; a container's children live in it
    // The windows the control is made of besides hwnd (a spin edit's field and arrows, a radio
    // group's entries, a combo box's field); they follow its enabled state and belong to it.
    std::vector<HWND> parts;
    HWND field = nullptr;     // the text field of an edit, combo box or spin edit
    HWND updown = nullptr;    // a spin edit's arrows
    bool enabled = true;      // the control's own state, whatever its containers'
    RECT margins{0, 0, 0, 0}; // a container's client margins for its aligned children
    bool auto_size = false;   // a label fits its text
    // Placing a control whose window is not simply the rectangle it shows (a combo box's window
    // includes its drop-down list).
    std::function<void(int left, int top, int width, int height)> place;

    // What the container window received from one of this control's windows.
    std::function<void(UINT code, HWND from)> on_command;
    std::function<bool(NMHDR* header, LRESULT& result)> on_notify;

    // Form state.
    std::function<void()> on_closed;
    HWND focus_anchor = nullptr; // the control that had the focus when it was disabled
    HWND saved_focus = nullptr;  // the focus when the window was deactivated

    // Adds a hook to one of the control's windows; hooks go before the window is destroyed.
    void AddHook(HWND window, MessageHook hook);

private:
    struct Hooked {
        HWND window;
        std::unique_ptr<MessageHook> hook;
    };
    std::vector<Hooked> hooks_;
};

namespace forms_win32 {

// The native control that a window belongs to (its own window or one of its parts).
NativeControl* FromWindow(HWND window);
void Attach(NativeControl* native, HWND window);

// The form a control or a window is in; nullptr outside a form.
NativeControl* FormOf(const TControl* control);
NativeControl* FormOfWindow(HWND window);

// Applies the effective enabled state of the control and everything inside it.
void ApplyEnabled(TControl* control);

} // namespace forms_win32

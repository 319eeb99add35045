// The Win32 side of a control, and the helpers the Win32 classes share; never seen by the tool's
// own code. Only this backend and its test driver include it.
#pragma once

#include "forms/forms.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Handles a message before the window's own procedure: true when it is done, with the result.
using MessageHook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;

struct NativeControl {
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
    HWND hwnd;                 // the control's own window; a container's children live in it
    TControl* owner = nullptr; // set by TControl's constructor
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
    bool created = false;    // DoCreate has started: controls may raise events
    bool destroying = false; // torn down: no more events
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

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::wstring WindowText(HWND window);

// The native control that a window belongs to (its own window or one of its parts).
NativeControl* FromWindow(HWND window);
void Attach(NativeControl* native, HWND window);

// The font every form and its controls show their texts in; owned by the backend.
HFONT FormFont();
// The pixel size a text takes in a font: the wider of its advance and its ink, by the font's
// line height.
SIZE TextExtentIn(HFONT font, const std::wstring& text);
SIZE TextExtent(const std::wstring& text); // in the form font
int FontLineHeight();

// The window classes of this backend; Register runs once per process.
void RegisterClasses();
HINSTANCE Instance();
inline constexpr const wchar_t* kContainerClass = L"FormsContainer";
inline constexpr const wchar_t* kFormClass = L"FormsWindow";

// Creates a child window of a container in the form font, hidden until the control joins it.
HWND CreateChild(const TWinControl* parent, const wchar_t* window_class, DWORD style,
                 DWORD ex_style = 0, const wchar_t* text = L"");
HWND ParentWindow(const TWinControl* parent);

// The container behaviour (notifications passed to the child they came from, colours, layout on
// resize); the own container class runs it, a subclassed group box gets it as a hook.
bool ContainerMessage(NativeControl* native, HWND window, UINT message, WPARAM wp, LPARAM lp,
                      LRESULT& result);
void MakeContainer(NativeControl* native);
// A BS_GROUPBOX button that holds its controls itself (group box, radio group).
NativeControl* MakeGroupBox(TWinControl* parent, NativeControl::Kind kind);

// The shared editing habits of every one-line field: Ctrl+A selects all.
void AddFieldHook(NativeControl* native, HWND field);

// False while the control's form is still being built or is being destroyed.
bool EventsAllowed(const TControl* control);
NativeControl* FormOf(const TControl* control);
NativeControl* FormOfWindow(HWND window);

// The windows that take the focus, in the keyboard order of the form (see focus.cpp).
struct FocusStop {
    HWND target; // what SetFocus is given
    const TControl* control;
};
std::vector<FocusStop> FocusChain(const TWinControl* root);
// Moves the focus one stop on (or back) from the focused control, wrapping.
void MoveFocus(NativeControl* form, bool forward);

// Applies the effective enabled state of the control and everything inside it.
void ApplyEnabled(TControl* control);

// Puts a text into a field without an event, with its first character in view.
void SetFieldTextFromStart(HWND field, const std::wstring& text);

// Runs one message through the forms' keyboard rules and the window; false on WM_QUIT.
void Dispatch(MSG& message);
bool PumpPending();

// The decimal separator rule (see decimalseparator.cpp).
std::string SeparatorText(const std::wstring& point);
void ReloadDecimalSeparator();

// A hidden top-level window of the application: timers and system broadcasts come to it.
HWND ApplicationWindow();

} // namespace forms_win32

namespace forms_detail {

// The system's beep for a key a control refuses; counted, so that tests can see it.
void RefusedKeyBeep();
int RefusedKeyBeepCount();

} // namespace forms_detail

// Drives the forms layer's native controls the way an operator does, for tests that run
// unchanged on every backend. Input goes through the toolkit's own input path (key and mouse
// events the toolkit delivers to the control that has the keyboard or lies under the pointer),
// never through setters or handlers; reads report what the native control shows, not what the
// forms classes remember.
//
// Every call runs on the window thread. Positions and sizes are in pixels.
#pragma once

#include "forms/forms.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace formstest {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
    int Right() const { return left + width; } // first column past the rectangle
    int Bottom() const { return top + height; }
    bool Intersects(const Rect& other) const {
        return left < other.Right() && other.left < Right() && top < other.Bottom() &&
               other.top < Bottom();
    }
};

inline std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << '(' << p.x << ',' << p.y << ')';
}
inline std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << s.width << 'x' << s.height;
}
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << '(' << r.left << ',' << r.top << ' ' << r.width << 'x' << r.height << ')';
}

// The pieces of a control that take input or show something of their own. Whole is the control
// as one piece; the others exist only on the kinds named.
enum class Part {
    Whole,
    Field,     // the text field of a spin edit or combo box (an edit box is all field)
    UpArrow,   // spin edit
    DownArrow, // spin edit
    Item,      // radio group entry `index`: its own native button (round mark and caption)
    ItemText, // radio group entry `index`: where its caption may be drawn (TextExtent at its start)
    DropButton, // combo box: the button that opens the list
    List,       // combo box: the open list
    ListItem,   // combo box: entry `index` of the open list
};

// Keys and key combinations, each pressed and released as one stroke.
enum class Key {
    Tab,
    ShiftTab,
    Enter,       // the main keyboard's Enter (Return)
    KeypadEnter, // the numeric keypad's Enter
    Escape,
    Space,
    Up,
    Down,
    Left,
    Right,
    ShiftLeft,
    ShiftRight,
    Home,
    End,
    Backspace,
    Delete,
    CtrlA,
    CtrlC,
    CtrlV,
    CtrlX,
    AltDown, // opens a combo box's list
    AltF4,   // the window system's close request from the keyboard
};

// --- set-up -------------------------------------------------------------------------------

// What a test program's main does before running its tests: the backend's application, on a
// display that needs no screen unless the environment names one (Qt: offscreen unless
// QT_QPA_PLATFORM is set; a bare "offscreen" on a 1280x1024 screen), through
// Application.Initialize. May take backend options out of argc/argv.
void SetUpTestProgram(int& argc, char** argv);
// What main does once its tests have run: ends the backend's application while everything it
// needs still exists (before the program's static objects go).
void TearDownTestProgram();

// --- windows ------------------------------------------------------------------------------

// Shows the form unless it is shown (running its creation first, as Show does), makes it the
// active window and waits until it has the keyboard. False when that did not happen within the
// timeout. Also brings back a form another window took the keyboard from.
bool ShowActive(TForm& form, int timeout_ms = 5000);
// True while the form is the active window.
bool IsActive(const TForm& form);
// The window system's close request, as the caption's close button sends it.
void RequestClose(const TForm& form);
// Resizes the shown window as the operator drags its border, to this client size; returns once
// the toolkit has handled the resize (the size itself may still follow later).
void ResizeByOperator(const TForm& form, int client_width, int client_height);

// --- mouse --------------------------------------------------------------------------------

// A left click at the centre of the control or of its part (`index` names the entry for Item
// and ListItem; for Item, at a point of the entry that takes a click). ListItem needs the list
// open (Click on DropButton, or Key::AltDown).
void Click(const TControl& control, Part part = Part::Whole, int index = 0);
// A left click at a point given relative to the control's top-left corner.
void ClickAt(const TControl& control, Point at);
// The left button pressed on the part and held until MouseUp: what an arrow's repeat needs.
void MouseDown(const TControl& control, Part part = Part::Whole, int index = 0);
void MouseUp(const TControl& control, Part part = Part::Whole, int index = 0);
// MouseDown, events handled for `milliseconds` with the button down, then MouseUp.
void HoldFor(const TControl& control, Part part, int milliseconds, int index = 0);

// --- keyboard -----------------------------------------------------------------------------

// Gives the control (for a spin edit and a combo box their field, for a radio group its
// selected entry, else its first) the keyboard focus through the toolkit's focus call, and
// waits until it has it. False when it did not take it within the timeout.
bool Focus(const TControl& control, int timeout_ms = 2000);
// Types UTF-8 text, one key stroke per character (characters no key gives included), into
// whatever has the keyboard focus; with no control focused the keys go to the active window.
void Type(const std::string& text);
// One stroke of a named key, delivered as Type delivers.
void Press(Key key);
// Puts the text on the clipboard and pastes it with Ctrl+V where the focus is.
void Paste(const std::string& text);
void SetClipboardText(const std::string& text);
std::string ClipboardText();

// Input and a repaint queued for the control's native window (a spin edit's or combo box's
// field) without being handled yet, and a close request queued for a form: what may still be
// waiting when a form is destroyed.
void PostKeyText(const TControl& control, const std::string& text);
void PostRepaint(const TControl& control);
void PostCloseRequest(const TForm& form);

// --- what the native controls show --------------------------------------------------------

// The text the control shows: a field's text, a caption (a form's: its title bar), a radio
// group entry's caption with Item, a combo box's list entry with ListItem.
std::string Text(const TControl& control, Part part = Part::Whole, int index = 0);
// The selected text of the control's field, the first selected character's index (-1 when
// nothing is selected) and the caret's index, in characters.
std::string SelectedText(const TControl& control);
int SelectionStart(const TControl& control);
int CaretPosition(const TControl& control);
// The index of the character drawn at the field's left edge once the field has been painted.
int FirstVisibleCharacter(const TControl& control);

// The native control's own enabled state, and whether it takes input (its own state and that
// of every native container above it).
bool NativeEnabled(const TControl& control, Part part = Part::Whole, int index = 0);
bool NativeUsable(const TControl& control, Part part = Part::Whole, int index = 0);
// True while the native control (or its part) is shown; a control inside a hidden window
// counts as hidden.
bool Visible(const TControl& control, Part part = Part::Whole, int index = 0);

// True when the control, or with a part that part, has the keyboard focus.
bool HasFocus(const TControl& control, Part part = Part::Whole, int index = 0);
// The control whose native window has the keyboard focus; nullptr when none does (the form's
// own window holding it counts as none).
const TControl* FocusedControl();

// The native control's rectangle relative to its parent's client area.
Rect NativeRect(const TControl& control);
// A part's rectangle relative to the control's top-left corner; nothing when the control has
// no such part (an entry past the last one, say).
std::optional<Rect> PartRect(const TControl& control, Part part, int index = 0);
// The form's outer rectangle (frame and caption included) on the screen, and its client size.
Rect OuterRect(const TForm& form);
Size ClientSize(const TForm& form);

// The control's font: its family name, its pixel height (the em size the font was asked for)
// and the extent a text takes in it: the wider of its advance and its ink, by the font's full
// line height.
std::string FontFamily(const TControl& control);
int FontPixelHeight(const TControl& control);
Size TextExtent(const TControl& control, const std::string& text);

// --- waiting ------------------------------------------------------------------------------

// Handles events until `done` holds; false when `timeout_ms` passed first.
bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 5000);
// Handles events for `milliseconds`.
void ProcessFor(int milliseconds);
// Handles the events waiting now.
void ProcessEvents();

// Reads a modal message box: runs `opens_box` (which returns once the box is closed), and when
// a box comes up records its title and text and closes it with Enter. Nothing when no box came
// up before `opens_box` returned.
struct BoxSeen {
    std::string title;
    std::string text;
};
std::optional<BoxSeen> AnswerModalBox(const std::function<void()>& opens_box);

// --- beeps --------------------------------------------------------------------------------

// How many times a control has refused a key with the system's beep since the program started.
int RefusedKeyBeeps();

} // namespace formstest

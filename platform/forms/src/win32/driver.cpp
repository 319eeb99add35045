// The test driver on Win32: the operator's input as input messages posted to the queue of the
// window under the pointer or with the keyboard focus, handled by the message loop as the
// system's own input is (the key state a message carries is the thread's keyboard state while
// it is handled); what the native controls show read back from their windows.
#include "forms/testing/driver.h"
#include "driverbackend.h"
#include "forms/testing/win32.h"

#include "application.h"
#include "create.h"
#include "native.h"

#include <algorithm>
#include <chrono>

namespace formstest {

namespace {

using forms_win32::Utf8;
using forms_win32::Wide;
using forms_win32::WindowText;
using Kind = NativeControl::Kind;

const NativeControl* N(const TControl& control) {
    return control.native();
}

// On failure the zeroed rectangle stays as it is, so a window that no longer exists reads as an
// empty rectangle at the origin.
RECT ScreenRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

// Turns edges into position and size: left 10, top 20, right 110, bottom 45 become 10, 20, 100,
// 25.
Rect ToRect(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// A rectangle on the screen relative to the control's top-left corner.
Rect Relative(const TControl& control, const RECT& screen) {
    // The origin is the outer corner of the control's window, border included, not its client
    // area. ClickAt counts from the same corner, so a place inside a rectangle from PartRect can
    // be clicked as it stands.
    const RECT own = ScreenRect(N(control)->hwnd);
    return {screen.left - own.left, screen.top - own.top, screen.right - screen.left,
            screen.bottom - screen.top};
}

// For combo boxes only; callers check the kind first. cbSize has to be filled in before the call,
// or the system refuses it and the handles stay null.
COMBOBOXINFO ComboInfo(const TControl& control) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(N(control)->hwnd, &info);
    return info;
}

// The window of one radio entry, or null when the control is no radio group or the index lies
// outside its entries. Callers rely on the null instead of checking the index themselves.
HWND ItemWindow(const TControl& control, int index) {
    const auto& parts = N(control)->parts;
    if (N(control)->kind != Kind::RadioGroup || index < 0 ||
        index >= static_cast<int>(parts.size())) {
        return nullptr;
    }
    return parts[static_cast<std::size_t>(index)];
}

// The window that shows a part, where the part is a window of its own.
HWND PartWindow(const TControl& control, Part part, int index) {
    const NativeControl* n = N(control);
    // Several parts share one window: both arrows are the one up-down control, and an entry and
    // its caption are the same button. The drop button has no window of its own, so the combo box
    // stands for it. Questions about state therefore get one answer for all parts that share a
    // window.
    switch (part) {
    case Part::Whole:
        return n->hwnd;
    case Part::Field:
        return n->field;
    case Part::UpArrow:
    case Part::DownArrow:
        return n->updown;
    case Part::Item:
    case Part::ItemText:
        return ItemWindow(control, index);
    case Part::List:
    case Part::ListItem:
        return n->kind == Kind::ComboBox ? ComboInfo(control).hwndList : nullptr;
    case Part::DropButton:
        return n->kind == Kind::ComboBox ? n->hwnd : nullptr;
    }
    return nullptr;
}

// Where a radio button draws its caption: after its round mark and half a digit's width.
RECT ItemTextRect(HWND item) {
    RECT r = ScreenRect(item);
    const int mark = 12 + 1;
    // With an entry at x 100 and a digit 6 pixels wide, the caption starts at 100 + 13 + 3 = 116.
    const int gap = forms_win32::TextExtent(L"0").cx / 2;
    const SIZE text = forms_win32::TextExtent(WindowText(item));
    const int height = forms_win32::FontLineHeight();
    // The caption is centred vertically: in an entry 17 pixels high with a line height of 13 it
    // starts 2 pixels down.
    const int top = r.top + ((r.bottom - r.top) - height) / 2;
    return RECT{r.left + mark + gap, top, r.left + mark + gap + text.cx, top + height};
}

// Where a part lies on the screen, or nothing when the control has no such part or its list is
// closed. Parts without a window of their own (each arrow, the drop button, a list entry) are
// worked out from the window that draws them.
std::optional<RECT> PartScreenRect(const TControl& control, Part part, int index) {
    const NativeControl* n = N(control);
    switch (part) {
    case Part::Whole:
        return ScreenRect(n->hwnd);
    case Part::Field:
        if (n->field == nullptr) {
            return std::nullopt;
        }
        return ScreenRect(n->field);
    case Part::UpArrow:
    case Part::DownArrow: {
        if (n->updown == nullptr) {
            return std::nullopt;
        }
        RECT r = ScreenRect(n->updown);
        // The upper half is the up arrow and the lower half the down arrow. From 100 to 121 the
        // middle is 110, so the odd pixel goes to the down arrow.
        const LONG middle = r.top + (r.bottom - r.top) / 2;
        if (part == Part::UpArrow) {
            r.bottom = middle;
        } else {
            r.top = middle;
        }
        return r;
    }
    case Part::Item:
        if (HWND item = ItemWindow(control, index)) {
            return ScreenRect(item);
        }
        return std::nullopt;
    case Part::ItemText:
        if (HWND item = ItemWindow(control, index)) {
            return ItemTextRect(item);
        }
        return std::nullopt;
    case Part::DropButton: {
        if (n->kind != Kind::ComboBox) {
            return std::nullopt;
        }
        const COMBOBOXINFO info = ComboInfo(control);
        RECT r = info.rcButton;
        // The button's rectangle is in the combo box's client coordinates. Mapping it as two
        // points moves both corners to the screen in one call.
        MapWindowPoints(n->hwnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    case Part::List:
        // The list window exists while the list is closed too, so its visibility is what tells an
        // open list from a closed one.
        if (HWND list = PartWindow(control, part, index);
            list != nullptr && IsWindowVisible(list)) {
            return ScreenRect(list);
        }
        return std::nullopt;
    case Part::ListItem: {
        HWND list = PartWindow(control, part, index);
        // The count comes from the list window itself, so an index past its last entry gives
        // nothing. Unlike Part::List, this does not ask whether the list is open.
        if (list == nullptr || index < 0 ||
            index >= static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0))) {
            return std::nullopt;
        }
        RECT r{};
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&r));
        // The list gives the entry's rectangle in its own client coordinates.
        MapWindowPoints(list, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    }
    return std::nullopt;
}

POINT Centre(const RECT& r) {
    return POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
}

// The deepest window of `top` at a screen point, also while `top` is hidden.
HWND DeepestAt(HWND top, POINT screen) {
    HWND w = top;
    for (;;) {
        POINT client = screen;
        ScreenToClient(w, &client);
        // This call looks only at direct children, hence the loop. It gives null for a point
        // outside w and w itself where no child lies; either ends the descent at w. The client
        // point is worked out anew for each level.
        HWND child = ChildWindowFromPointEx(w, client, CWP_SKIPTRANSPARENT);
        if (child == nullptr || child == w) {
            return w;
        }
        w = child;
    }
}

// The window the system would give a mouse message at this screen point: the one holding the
// mouse capture, else the deepest window there that does not let clicks through. In a window
// not shown the system hit-tests nothing: the message goes where the window would take it.
HWND MouseTarget(POINT screen, HWND control) {
    // The capture comes first: a control that captured the mouse when pressed must also get the
    // release, wherever the pointer is by then.
    HWND capture = GetCapture();
    if (capture != nullptr) {
        return capture;
    }
    HWND top = control != nullptr ? GetAncestor(control, GA_ROOT) : nullptr;
    if (top != nullptr && !IsWindowVisible(top)) {
        return DeepestAt(top, screen);
    }
    return WindowFromPoint(screen);
}

// MouseOnPart and ClickAt set it before they call MouseAt. MouseTarget uses it to find the top
// window, and so to notice that the window is hidden.
HWND mouse_near = nullptr; // the control being clicked

void PostMouse(UINT message, POINT screen, WPARAM buttons) {
    // The target is looked up for each message, because handling the previous one may have set or
    // released the capture.
    HWND target = MouseTarget(screen, mouse_near);
    if (target == nullptr) {
        return;
    }
    POINT client = screen;
    ScreenToClient(target, &client);
    // The real pointer is moved along, so that a handler asking the system for the cursor position
    // finds the point the message names.
    SetCursorPos(screen.x, screen.y);
    PostMessageW(target, message, buttons, MAKELPARAM(client.x, client.y));
}

using backend::MouseAction;

// Changes the table GetKeyState reads in this thread; the high bit, 0x80, means the key is down.
// The rest of the table is read first and written back unchanged.
void SetButtonState(bool down) {
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_LBUTTON] = down ? 0x80 : 0;
    SetKeyboardState(state);
}

// Click does both halves below, Down only the press and Up only the release. The pointer moves
// there first, as a real one would. Each message is handled before the next is posted, so the next
// one sees its effects.
void MouseAt(MouseAction action, POINT screen) {
    PostMouse(WM_MOUSEMOVE, screen, 0);
    ProcessEvents();
    if (action != MouseAction::Up) {
        SetButtonState(true);
        PostMouse(WM_LBUTTONDOWN, screen, MK_LBUTTON);
        ProcessEvents();
    }
    if (action != MouseAction::Down) {
        SetButtonState(false);
        PostMouse(WM_LBUTTONUP, screen, 0);
        ProcessEvents();
    }
}

// The window that gets keys: the one with the focus, else the active window.
HWND KeyTarget() {
    HWND focus = GetFocus();
    if (focus != nullptr) {
        return focus;
    }
    return GetActiveWindow();
}

// The order of the fields matters: StrokeOf fills them by position, as vk, shift, ctrl, alt,
// extended.
struct Stroke {
    UINT vk = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool extended = false;
};

// Packs the lParam of a key message: repeat count 1 in the low word, scan code from bit 16,
// extended key at bit 24, Alt at bit 29, and for a release bits 30 and 31. The left arrow with
// scan code 0x4B gives 0x014B0001 down and 0xC14B0001 up.
LPARAM KeyData(const Stroke& s, bool up) {
    const UINT scan = MapVirtualKeyW(s.vk, MAPVK_VK_TO_VSC);
    LPARAM data = 1 | (static_cast<LPARAM>(scan & 0xff) << 16);
    if (s.extended) {
        data |= 1 << 24;
    }
    if (s.alt) {
        data |= 1 << 29;
    }
    if (up) {
        data |= static_cast<LPARAM>(3u) << 30;
    }
    return data;
}

// Makes the thread's key table match the stroke. Each modifier is set under its general and its
// left-hand code, since a handler may ask for either. A stroke with nothing but a key code
// releases all three modifiers.
void SetModifiers(const Stroke& s) {
    BYTE state[256];
    GetKeyboardState(state);
    auto set = [&state](UINT vk, bool down) { state[vk] = down ? 0x80 : 0; };
    set(VK_SHIFT, s.shift);
    set(VK_LSHIFT, s.shift);
    set(VK_CONTROL, s.ctrl);
    set(VK_LCONTROL, s.ctrl);
    set(VK_MENU, s.alt);
    set(VK_LMENU, s.alt);
    set(s.vk, false);
    SetKeyboardState(state);
}

void Strike(const Stroke& s) {
    HWND target = KeyTarget();
    if (target == nullptr) {
        return;
    }
    // Alt makes a system key, as the keyboard does.
    const UINT down = s.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    const UINT up = s.alt ? WM_SYSKEYUP : WM_KEYUP;
    // The modifiers are in place before the key is posted and stay until its release has been
    // handled, because handlers read them from the thread's state and not from the message.
    SetModifiers(s);
    PostMessageW(target, down, s.vk, KeyData(s, false));
    ProcessEvents();
    // The press may have moved the focus (Tab) or closed the window, so the release goes to
    // whatever takes keys now. The old target serves only when nothing does.
    target = KeyTarget() != nullptr ? KeyTarget() : target;
    PostMessageW(target, up, s.vk, KeyData(s, true));
    ProcessEvents();
    // Lets go of Shift, Ctrl and Alt, so that they don't leak into the next input.
    SetModifiers(Stroke{s.vk});
}

// The extended flag tells the separate arrow, Home, End and Delete keys from their twins on the
// number pad. With Enter it is the other way round: the one on the number pad is extended.
Stroke StrokeOf(Key key) {
    switch (key) {
    case Key::Tab:
        return {VK_TAB};
    case Key::ShiftTab:
        return {VK_TAB, true};
    case Key::Enter:
        return {VK_RETURN};
    case Key::KeypadEnter:
        return {VK_RETURN, false, false, false, true};
    case Key::Escape:
        return {VK_ESCAPE};
    case Key::Space:
        return {VK_SPACE};
    case Key::Up:
        return {VK_UP, false, false, false, true};
    case Key::Down:
        return {VK_DOWN, false, false, false, true};
    case Key::Left:
        return {VK_LEFT, false, false, false, true};
    case Key::Right:
        return {VK_RIGHT, false, false, false, true};
    case Key::ShiftLeft:
        return {VK_LEFT, true, false, false, true};
    case Key::ShiftRight:
        return {VK_RIGHT, true, false, false, true};
    case Key::Home:
        return {VK_HOME, false, false, false, true};
    case Key::End:
        return {VK_END, false, false, false, true};
    case Key::Backspace:
        return {VK_BACK};
    case Key::Delete:
        return {VK_DELETE, false, false, false, true};
    case Key::CtrlA:
        return {'A', false, true};
    case Key::CtrlC:
        return {'C', false, true};
    case Key::CtrlV:
        return {'V', false, true};
    case Key::CtrlX:
        return {'X', false, true};
    case Key::AltDown:
        // Alt makes Strike send this as a system key, which is how a combo box is told to open or
        // close its list.
        return {VK_DOWN, false, false, true, true};
    case Key::AltF4:
        return {VK_F4, false, false, true};
    }
    // Reached only by a value that has no case above; the stroke then has key code 0.
    return {};
}

// The keyboard's own key for a character where it has one (digits, letters, signs), so that
// the control sees the key and its character; else a packet carrying the character alone, as
// input methods and on-screen keyboards send it.
void TypeUnit(wchar_t c) {
    HWND target = KeyTarget();
    if (target == nullptr) {
        return;
    }
    // The character takes the place of the scan code, from bit 16 up: 'A' (0x41) gives 0x00410001.
    const LPARAM data = 1 | (static_cast<LPARAM>(c) << 16);
    // Clears the modifiers first, so that a character is not taken for a shortcut.
    SetModifiers(Stroke{VK_PACKET});
    PostMessageW(target, WM_KEYDOWN, VK_PACKET, data);
    ProcessEvents();
    target = KeyTarget() != nullptr ? KeyTarget() : target;
    PostMessageW(target, WM_KEYUP, VK_PACKET, data | (static_cast<LPARAM>(3u) << 30));
    ProcessEvents();
}

// The window inside the control that really takes the keyboard: the inner field of a spin edit or
// combo box, one entry of a radio group, else the control's own window.
HWND FocusTarget(const TControl& control) {
    const NativeControl* n = N(control);
    switch (n->kind) {
    case Kind::SpinEdit:
    case Kind::ComboBox:
        return n->field;
    case Kind::RadioGroup: {
        // Without entries there is no first one to fall back on, and the index below would be out
        // of range.
        if (n->parts.empty()) {
            return n->hwnd;
        }
        // A negative index, which means no entry is selected, becomes 0 and so picks the first
        // entry.
        const int index = static_cast<const TRadioGroup&>(control).ItemIndex();
        return n->parts[static_cast<std::size_t>(std::max(0, index))];
    }
    default:
        return n->hwnd;
    }
}

// Where the text of a control lives. A plain edit control is its own field, so both branches lead
// to the same window for it.
HWND TextWindow(const TControl& control) {
    const NativeControl* n = N(control);
    return n->field != nullptr ? n->field : n->hwnd;
}

// A window gets no operator input while a window that contains it is disabled, so the whole way up
// to the top-level window is checked. A null window counts as unusable.
bool UsableWindow(HWND w) {
    for (; w != nullptr; w = GetParent(w)) {
        if (!IsWindowEnabled(w)) {
            return false;
        }
        // The walk must stop at a window that is not a child, because GetParent would go on to its
        // owner. An owner disabled by a modal dialog would then make the dialog itself look
        // unusable.
        if ((GetWindowLongW(w, GWL_STYLE) & WS_CHILD) == 0) {
            break;
        }
    }
    return w != nullptr;
}

// Waits for the next message or `ms`, whichever comes first.
void WaitForInput(DWORD ms) {
    // MWMO_INPUTAVAILABLE makes the wait return also for messages that were already seen but are
    // still in the queue; without it the wait could run its full time beside them.
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

using Clock = std::chrono::steady_clock;

// Negative once the end has passed, and 0 within the last millisecond because the fraction is
// dropped. Callers therefore stop at zero or below.
int RemainingMs(Clock::time_point end) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
}

// The box a test waits for, found by a timer that runs inside the box's own message loop.
struct BoxWatch {
    std::optional<BoxSeen> seen;
    bool answered = false;
};
// The timer callback has no argument of the caller's, so the watch is reached through this
// pointer. It is null when no AnswerModalBox call is running.
BoxWatch* box_watch = nullptr;

BOOL CALLBACK FindBox(HWND w, LPARAM data) {
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    // #32770 is the system's class for dialogs, message boxes included. Returning FALSE ends the
    // enumeration at the first visible one.
    if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(w)) {
        *reinterpret_cast<HWND*>(data) = w;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK WatchForBox(HWND, UINT, UINT_PTR, DWORD) {
    // The timer keeps firing while the box closes. This check keeps one watch to one box, so Enter
    // is not sent twice.
    if (box_watch == nullptr || box_watch->answered) {
        return;
    }
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    // Nothing is open yet; the next tick looks again.
    if (box == nullptr) {
        return;
    }
    BoxSeen seen;
    seen.title = Utf8(WindowText(box));
    // The message is the box's static text (control id 0xFFFF).
    if (HWND text = GetDlgItem(box, 0xFFFF)) {
        seen.text = Utf8(WindowText(text));
    }
    box_watch->seen = seen;
    box_watch->answered = true;
    HWND focus = GetFocus();
    // Enter goes to the focused button when the focus is inside the box, else to the box itself.
    // The keys are posted, so the box's own loop handles them after this callback has returned.
    HWND target = focus != nullptr && IsChild(box, focus) ? focus : box;
    PostMessageW(target, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(target, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
}

} // namespace

void backend::MouseOnPart(MouseAction action, const TControl& control, Part part, int index) {
    mouse_near = N(control)->hwnd;
    // A part that is not there, such as an entry of a closed group or an index out of range, gets
    // no mouse input at all.
    const auto rect = PartScreenRect(control, part, index);
    if (!rect) {
        return;
    }
    POINT at = Centre(*rect);
    if (part == Part::Item) {
        // On the round mark, which takes a click wherever the caption ends.
        at.x = rect->left + 6;
    }
    MouseAt(action, at);
}

// --- set-up -------------------------------------------------------------------------------

void SetUpTestProgram(int& argc, char** argv) {
    // No system error boxes of its own in a test run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    Application.Initialize(argc, argv);
}

void TearDownTestProgram() {
    ProcessEvents();
}

// --- windows ------------------------------------------------------------------------------

bool ShowActive(TForm& form, int timeout_ms) {
    // Activation is only a request, which the system may turn down or carry out later. So the
    // function waits until the window is both active and in the foreground, and returns false if
    // that does not happen in time.
    HWND w = N(form)->hwnd;
    if (!IsWindowVisible(w)) {
        form.Show();
    }
    ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
    SetActiveWindow(w);
    return WaitUntil([w] { return GetActiveWindow() == w && GetForegroundWindow() == w; },
                     timeout_ms);
}

bool IsActive(const TForm& form) {
    return GetActiveWindow() == N(form)->hwnd;
}

void RequestClose(const TForm& form) {
    // The same command the title bar's close button gives. It is sent, so the form has dealt with
    // it on return; PostCloseRequest only queues it.
    SendMessageW(N(form)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    ProcessEvents();
}

void ResizeByOperator(const TForm& form, int client_width, int client_height) {
    HWND w = N(form)->hwnd;
    RECT r{0, 0, client_width, client_height};
    // Grows the wanted client area by the frame, for a window without a menu. With a frame of 8
    // pixels at the sides and bottom and 31 at the top, 400 x 300 becomes 416 x 339.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)));
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ProcessEvents();
}

// --- mouse --------------------------------------------------------------------------------

void ClickAt(const TControl& control, Point at) {
    mouse_near = N(control)->hwnd;
    const RECT own = ScreenRect(N(control)->hwnd);
    MouseAt(MouseAction::Click, POINT{own.left + at.x, own.top + at.y});
}

// --- keyboard -----------------------------------------------------------------------------

bool Focus(const TControl& control, int timeout_ms) {
    HWND target = FocusTarget(control);
    // Any window can be refused the focus, so the result comes from asking again below, not from
    // this call.
    SetFocus(target);
    // A window not shown takes no keys, whatever the system notes as its focus.
    return WaitUntil([target] { return GetFocus() == target && IsWindowVisible(target); },
                     timeout_ms);
}

void Type(const std::string& text) {
    // Goes by UTF-16 unit: a character that needs two units is typed as two strokes.
    for (const wchar_t c : Wide(text)) {
        TypeUnit(c);
    }
}

void Press(Key key) {
    Strike(StrokeOf(key));
}

void SetClipboardText(const std::string& text) {
    const std::wstring wide = Wide(text);
    // While another program holds the clipboard open this fails, and the old contents stay.
    if (!OpenClipboard(forms_win32::ApplicationWindow())) {
        return;
    }
    EmptyClipboard();
    // Room for the closing zero as well: "ab" takes 3 units, or 6 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(memory)) {
            std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, static_cast<wchar_t*>(p));
            GlobalUnlock(memory);
            // Once this succeeds the memory belongs to the system and must not be freed here. Only
            // after a failure is it still ours to release.
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
                GlobalFree(memory);
            }
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// Gives an empty string both when the clipboard can't be opened and when it holds no text. The
// data stays the clipboard's own: it is copied before closing, and unlocked but never freed.
std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(forms_win32::ApplicationWindow())) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = Utf8(p);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Unlike Type, this only queues the keys and handles none of them, and it goes to the control's
// text window whether or not that has the focus.
void PostKeyText(const TControl& control, const std::string& text) {
    HWND target = TextWindow(control);
    for (const wchar_t c : Wide(text)) {
        const LPARAM data = 1 | (static_cast<LPARAM>(c) << 16);
        PostMessageW(target, WM_KEYDOWN, VK_PACKET, data);
        PostMessageW(target, WM_KEYUP, VK_PACKET, data | (static_cast<LPARAM>(3u) << 30));
    }
}

void PostRepaint(const TControl& control) {
    // Queues no message itself; the system makes a paint message for the marked area once the
    // queue has nothing more pressing.
    InvalidateRect(TextWindow(control), nullptr, TRUE);
}

void PostCloseRequest(const TForm& form) {
    PostMessageW(N(form)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// --- what the native controls show --------------------------------------------------------

std::string Text(const TControl& control, Part part, int index) {
    if (part == Part::Item || part == Part::ItemText) {
        HWND item = ItemWindow(control, index);
        return item != nullptr ? Utf8(WindowText(item)) : std::string();
    }
    if (part == Part::ListItem) {
        if (N(control)->kind != Kind::ComboBox) {
            return {};
        }
        // Read through the combo box, so the list need not be open.
        return Utf8(forms_win32::ComboEntry(N(control)->hwnd, index));
    }
    return Utf8(WindowText(TextWindow(control)));
}

namespace {

std::pair<int, int> Selection(HWND field) {
    DWORD start = 0;
    DWORD end = 0;
    // Start and end are fetched through pointers because the message's return value has only 16
    // bits for each.
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

} // namespace

std::string SelectedText(const TControl& control) {
    HWND field = TextWindow(control);
    const auto [start, end] = Selection(field);
    const std::wstring text = WindowText(field);
    // Covers an empty selection and one that reaches past the text read, for which substr could
    // throw or give too little. In "hello", 1 to 3 gives "el".
    if (start >= end || static_cast<std::size_t>(end) > text.size()) {
        return {};
    }
    return Utf8(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

int SelectionStart(const TControl& control) {
    const auto [start, end] = Selection(TextWindow(control));
    return start < end ? start : -1;
}

int CaretPosition(const TControl& control) {
    HWND field = TextWindow(control);
    const auto [start, end] = Selection(field);
    // Without a selection both ends are the caret. Without the focus the field has no system caret
    // to ask, so the end of the selection is given.
    if (start == end || GetFocus() != field) {
        return end;
    }
    // With a selection the caret is at the end the operator moved; the system's caret shows it.
    POINT caret{};
    GetCaretPos(&caret);
    // EM_GETSEL gives the smaller position first, so it can't tell which end moved. The character
    // nearest the caret decides: for a selection from 2 to 7 with the caret at 2, the distances
    // are 0 and 5, and the answer is 2.
    const auto found = SendMessageW(field, EM_CHARFROMPOS, 0, MAKELPARAM(caret.x, caret.y));
    const int at = static_cast<int>(LOWORD(found));
    return std::abs(at - start) < std::abs(at - end) ? start : end;
}

int FirstVisibleCharacter(const TControl& control) {
    HWND field = TextWindow(control);
    UpdateWindow(field);
    // For a one-line field the system gives the first visible character.
    return static_cast<int>(SendMessageW(field, EM_GETFIRSTVISIBLELINE, 0, 0));
}

// Looks only at the window's own enabled state; NativeUsable also counts the windows around it.
bool NativeEnabled(const TControl& control, Part part, int index) {
    HWND w = PartWindow(control, part, index);
    return w != nullptr && IsWindowEnabled(w);
}

bool NativeUsable(const TControl& control, Part part, int index) {
    HWND w = PartWindow(control, part, index);
    return w != nullptr && UsableWindow(w);
}

bool Visible(const TControl& control, Part part, int index) {
    HWND w = PartWindow(control, part, index);
    return w != nullptr && IsWindowVisible(w);
}

bool HasFocus(const TControl& control, Part part, int index) {
    HWND focus = GetFocus();
    if (focus == nullptr) {
        return false;
    }
    // For the whole control the focus may be on any window inside it, such as a spin edit's field.
    // A named part needs the focus on exactly its own window.
    if (part == Part::Whole) {
        HWND own = N(control)->hwnd;
        return focus == own || IsChild(own, focus);
    }
    return focus == PartWindow(control, part, index);
}

const TControl* FocusedControl() {
    const NativeControl* n = forms_win32::FromWindow(GetFocus());
    if (n == nullptr || n->kind == Kind::Form) {
        return nullptr;
    }
    return n->owner;
}

Rect NativeRect(const TControl& control) {
    HWND w = N(control)->hwnd;
    RECT r = ScreenRect(w);
    HWND parent = GetParent(w);
    // A child is given in its parent's client coordinates, a top-level window in screen
    // coordinates. The style is checked because GetParent also returns the owner of a window that
    // is not a child.
    if (parent != nullptr && (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) != 0) {
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return ToRect(r);
}

std::optional<Rect> PartRect(const TControl& control, Part part, int index) {
    const auto r = PartScreenRect(control, part, index);
    if (!r) {
        return std::nullopt;
    }
    return Relative(control, *r);
}

Rect OuterRect(const TForm& form) {
    return ToRect(ScreenRect(N(form)->hwnd));
}

Size ClientSize(const TForm& form) {
    RECT r{};
    GetClientRect(N(form)->hwnd, &r);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    return {r.right, r.bottom};
}

namespace {

HFONT ControlFont(const TControl& control) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(TextWindow(control), WM_GETFONT, 0, 0));
    // A window that was never given a font answers null; the form font is measured in its place.
    return font != nullptr ? font : forms_win32::FormFont();
}

} // namespace

std::string FontFamily(const TControl& control) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ControlFont(control));
    wchar_t face[LF_FACESIZE] = {};
    // Asks for the face the system really chose, which can differ from the name the font was
    // created with.
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return Utf8(face);
}

int FontPixelHeight(const TControl& control) {
    LOGFONTW lf{};
    GetObjectW(ControlFont(control), sizeof(lf), &lf);
    // A negative height means character height and a positive one cell height; the sign is
    // dropped, so -11 gives 11.
    return std::abs(static_cast<int>(lf.lfHeight));
}

Size TextExtent(const TControl& control, const std::string& text) {
    const SIZE size = forms_win32::TextExtentIn(ControlFont(control), Wide(text));
    return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

// --- waiting ------------------------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        ProcessEvents();
        // Checked after the pending messages and before the time, so even a timeout of 0 gives the
        // condition one chance.
        if (done()) {
            return true;
        }
        const int left = RemainingMs(end);
        if (left <= 0) {
            return false;
        }
        // Waits 10 ms at most, since a condition can come true without any message arriving. With
        // 25 ms left it waits up to 10, with 3 left up to 3.
        WaitForInput(static_cast<DWORD>(std::min(left, 10)));
    }
}

void ProcessFor(int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        ProcessEvents();
        const int left = RemainingMs(end);
        if (left <= 0) {
            return;
        }
        // A message ends the wait early; the loop then handles it and waits for the rest of the
        // time.
        WaitForInput(static_cast<DWORD>(left));
    }
}

void ProcessEvents() {
    forms_win32::PumpPending();
}

std::optional<BoxSeen> AnswerModalBox(const std::function<void()>& opens_box) {
    BoxWatch watch;
    BoxWatch* previous = box_watch;
    box_watch = &watch;
    // A timer without a window is run by whichever message loop this thread is in, so it still
    // fires inside the box's loop while opens_box is blocked. Its number is needed to stop it
    // again.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, WatchForBox);
    opens_box();
    KillTimer(nullptr, timer);
    // The timer is stopped and the earlier watch put back before this one goes out of scope; that
    // also lets calls be nested. If no box was seen, the result is empty.
    box_watch = previous;
    return watch.seen;
}

// --- window creation ----------------------------------------------------------------------

void FailWindowCreation(int successes) {
    forms_win32::FailWindowCreationForTesting(successes);
}

} // namespace formstest

// What a backend (src/qt, src/win32) gives the members written once in this folder: native
// operations only. The rules (values, limits, layout, keyboard order, selection, completion, when
// an event is raised) and the state they need live in the shared members; a backend makes and
// reads its native controls, and reports the operator's input to the shared members through the
// event interfaces below. Every function here is defined by each backend, but for Core and
// Destroy.
#pragma once

#include "core.h"
#include "forms/forms.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace forms_backend {

using forms_detail::ControlCore;
using forms_detail::Rect;
using forms_detail::Size;

// Defined once, in nativecore.cpp: the shared members' state in a native control, and its end
// (its windows go with it).
ControlCore& Core(NativeControl& native);
const ControlCore& Core(const NativeControl& native);
void Destroy(NativeControl* native);

// --- text ---------------------------------------------------------------------------------
// Both toolkits take UTF-16 at their interface; the forms' own texts are UTF-8.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// --- the application ----------------------------------------------------------------------
// Makes the toolkit's application (when there is none) and what the forms' windows need.
void StartToolkit(int& argc, char** argv);
// Starts hearing the system's announcements of changed settings (the decimal separator).
void WatchSystemSettings();
// Has `release` run once the program ends, while the toolkit can still destroy windows.
void ReleaseFormsBeforeToolkitEnds(void (*release)());
// False when there is no toolkit application to run a loop in.
bool ToolkitRunning();
// Shows the main form and handles events until it has closed or QuitLoop was called.
void RunUntilClosed(TForm& form);
void QuitLoop();
void ProcessMessages();
// The platform's modal error box over the form (none: over nothing).
void ShowErrorBox(const TForm* form, const std::string& text);
// The system's beep for a key a control refuses.
void Beep();

// --- every control ------------------------------------------------------------------------
// The rectangle relative to the parent's client area (a form: its frame on the screen).
Rect Bounds(const NativeControl& native);
// As TControl::SetBounds asks: a control that fits its content keeps its own size.
void SetBounds(NativeControl& native, const Rect& bounds);
// Exactly this rectangle (the layout of aligned controls).
void Place(NativeControl& native, const Rect& bounds);
// A container's area for its aligned controls: its client area without its margins.
Rect ClientArea(const NativeControl& native);
// The control has joined its parent's list: its window goes into the parent's and shows.
void Joined(TControl& control);
// A container begins and ends: its aligned controls follow its size while it lives.
void ContainerMade(TWinControl& container);
void ContainerEnding(TWinControl& container);
// The keyboard order of the control's form may have changed.
void TabOrderChanged(const TControl& control);
void NameChanged(NativeControl& native, const std::string& name);
// A form's title, a group's caption, a button's or label's text (a label fits it).
std::string Caption(const NativeControl& native);
void SetCaption(NativeControl& native, const std::string& caption);
// A text field's text; the program's text shows from its first character.
std::string FieldText(const NativeControl& native);
void SetFieldText(NativeControl& native, const std::string& text);
// A click by the program moves the focus to the button as the operator's would, and the
// control losing it hears of it.
void FocusForClick(TControl& button);

// --- forms --------------------------------------------------------------------------------
void ShowForm(TForm& form);
// The form is being torn down: it hides and hears no more close requests.
void FormEnding(TForm& form);
void SetClientSize(NativeControl& native, const Size& size);
Size ClientSize(const NativeControl& native);

// --- the decimal separator ----------------------------------------------------------------
// The decimal point the system's settings give now, as they give it.
std::u16string ReadDecimalPoint();
// True for a unit that prints as a visible mark: no control character, blank or digit.
bool IsVisibleMark(char16_t unit);

// --- timers -------------------------------------------------------------------------------
class TimerPort {
public:
    virtual ~TimerPort() = default;
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
};
// Ticks come from the running event loop only, through `tick`.
std::unique_ptr<TimerPort> NewTimer(std::function<void()> tick);

// --- radio groups -------------------------------------------------------------------------
struct RadioEvents {
    virtual ~RadioEvents() = default;
    // The operator checked entry `index` (also one already checked).
    virtual void Checked(int index) = 0;
    // The group's size or font changed: the entries are laid out again.
    virtual void Resized() = 0;
};
class RadioPort {
public:
    virtual ~RadioPort() = default;
    virtual int Count() const = 0;
    virtual std::string Text(int index) const = 0;
    // A new last entry, unchecked, usable as the group is.
    virtual void Add(const std::string& text) = 0;
    virtual void Clear() = 0;
    // Only entry `index` checked; none for -1. Raises no Checked.
    virtual void Check(int index) = 0;
    virtual Size Area() const = 0; // the group's client size
    virtual int LineHeight() const = 0;
    virtual void PlaceEntry(int index, const Rect& bounds) = 0;
};
NativeControl* NewRadioGroup(TWinControl* parent);
std::unique_ptr<RadioPort> NewRadioPort(TRadioGroup& group, RadioEvents& events);

// --- spin edits ---------------------------------------------------------------------------
struct SpinEvents {
    virtual ~SpinEvents() = default;
    // An arrow key or arrow button asks for one step up (+1) or down (-1).
    virtual void Step(int delta) = 0;
    // The operator moved on to another control of the window.
    virtual void FocusLeft() = 0;
    // Whether the field takes a typed character (UTF-8); a refused one is the backend's beep.
    virtual bool Accepts(const std::string& typed) const = 0;
};
class SpinPort {
public:
    virtual ~SpinPort() = default;
    // The program's change of the field (a step, a clamp, SetValue, SetText).
    virtual void Write(const std::string& text) = 0;
};
// The field shows "0" at first.
NativeControl* NewSpinEdit(TWinControl* parent);
std::unique_ptr<SpinPort> NewSpinPort(TSpinEdit& spin, SpinEvents& events);

// --- combo boxes --------------------------------------------------------------------------
// The field's and the list's texts in UTF-16, the unit both toolkits count carets in.
struct ComboEvents {
    virtual ~ComboEvents() = default;
    // True while the program itself changes list or field: the backend reports nothing then.
    virtual bool Adjusting() const = 0;
    // A key went down (`deletes`: it removes text) or up.
    virtual void KeyDown(bool deletes) = 0;
    virtual void KeyUp() = 0;
    // The field's text may have changed. With `by_input` input that edits reached the field (a
    // typed character, a paste, a cut, a deletion): an edit even when the text came out as it
    // was. Without, an edit only when the text is no longer what was shown.
    virtual void Edited(bool by_input) = 0;
    // The operator chose an entry: in the open list, or with a key in the closed field. A list
    // closed without a choice is no pick, and leaves the field as it was before it opened.
    virtual void Picked(bool from_list) = 0;
};
class ComboPort {
public:
    virtual ~ComboPort() = default;
    virtual int Count() const = 0;
    virtual std::u16string Item(int index) const = 0;
    // A new last entry; the selection and the field stay as they were.
    virtual void Add(const std::u16string& text) = 0;
    // No entries, no selection, an empty field.
    virtual void Clear() = 0;
    virtual int Index() const = 0;
    virtual std::u16string FieldText() const = 0;
    // True when the caret stands at the end of the field (with nothing selected).
    virtual bool CaretAtEnd() const = 0;
    // The first entry, in list order, that begins with the text (letter case ignored); -1 when
    // none does or the text is empty.
    virtual int FirstEntryBeginning(const std::u16string& text) const = 0;
    // The first entry equal to the text, letter case ignored; -1 when none is.
    virtual int EntryEqualTo(const std::u16string& text) const = 0;
    // The selection becomes `index` (-1: none) while the field keeps its text, caret and
    // selected part.
    virtual void SelectKeepingField(int index) = 0;
    // The field shows `text` with its part from `from` on selected.
    virtual void ShowCompletion(const std::u16string& text, std::size_t from) = 0;
    // The program's choice: the selection `index` and the field `text`, shown from its start.
    virtual void Show(int index, const std::u16string& text) = 0;
};
NativeControl* NewComboBox(TWinControl* parent);
std::unique_ptr<ComboPort> NewComboPort(TComboBox& combo, ComboEvents& events);

} // namespace forms_backend

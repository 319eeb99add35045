#include "native.h"
#include "spinvalue.h"

#include <algorithm>
#include <limits>

using forms_win32::Utf8;
using forms_win32::Wide;
using forms_win32::WindowText;

namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;
constexpr UINT_PTR kRepeatTimer = 0x5e1;
// Posted to the spin edit when the operator changed its field.
constexpr UINT kFieldChanged = WM_APP + 0x32;

// The spin edit is a container window of its own holding the field and the up-down control, so
// that their notifications come to it.
NativeControl* MakeSpin(TWinControl* parent) {
    HWND box = forms_win32::CreateChild(parent, forms_win32::kContainerClass, WS_CLIPCHILDREN,
                                        WS_EX_CONTROLPARENT);
    auto* n = new NativeControl(NativeControl::Kind::SpinEdit, box);
    // No ES_NUMBER: it refuses "-" and shows a balloon instead of a beep; the keys are
    // checked here.
    HWND field = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, L"0",
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                 box, nullptr, forms_win32::Instance(), nullptr);
    SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(forms_win32::FormFont()), FALSE);
    // No UDS_SETBUDDYINT: the up-down would clamp to its own 16-bit range and write thousands
    // separators; the text stays the field's own.
    HWND arrows = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, 0,
                                  0, 0, 0, box, nullptr, forms_win32::Instance(), nullptr);
    // One step per press and per repeat: no acceleration.
    UDACCEL accel{0, 1};
    SendMessageW(arrows, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    n->field = field;
    n->updown = arrows;
    n->parts = {field, arrows};
    forms_win32::Attach(n, field);
    forms_win32::Attach(n, arrows);
    return n;
}

bool AcceptedChar(wchar_t c) {
    if (c == L'\r' || c == L'\n') {
        return false;
    }
    if (c < 0x20 || c == 0x7f) {
        return true; // backspace, escape, and Ctrl with a letter (copy, paste, undo, select all)
    }
    if ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-') {
        return true;
    }
    const std::wstring separator = Wide(DecimalSeparator());
    return separator.size() == 1 && separator[0] == c;
}

} // namespace

struct TSpinEdit::Impl {
    TSpinEdit* owner;
    NativeControl* native;
    HWND box;
    HWND field;
    HWND arrows;
    int32_t min = 0;
    int32_t max = 0;
    int repeat_delta = 0;       // the step an arrow held down repeats
    bool programmatic = false;  // the program itself writes the field
    bool change_posted = false; // a change of the operator's waits to be reported
    std::wstring notified;      // the text the last change event reported

    explicit Impl(TSpinEdit* o)
        : owner(o), native(o->native()), box(native->hwnd), field(native->field),
          arrows(native->updown) {
        // The field reports one keystroke or paste that replaces a selection as two changes
        // (Common Controls 6: the removal, then the insertion): one change event follows, once
        // the field has handled the input.
        native->on_command = [this](UINT code, HWND from) {
            if (from == field && code == EN_CHANGE && !programmatic && !change_posted) {
                change_posted = true;
                PostMessageW(box, kFieldChanged, 0, 0);
            }
        };
        // The up-down's own steps are not used: the arrows act through the mouse hook below.
        native->on_notify = [](NMHDR* header, LRESULT& result) {
            if (header->code == UDN_DELTAPOS) {
                result = 1;
                return true;
            }
            return false;
        };
        forms_win32::AddFieldHook(native, field);
        native->AddHook(field, [this](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) {
            return FieldMessage(m, wp, lp, r);
        });
        native->AddHook(arrows, [this](HWND, UINT m, WPARAM, LPARAM lp, LRESULT&) {
            ArrowMessage(m, lp);
            return false; // the up-down still draws its pressed arrow
        });
        native->AddHook(box, [this](HWND, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
            return BoxMessage(m, wp, r);
        });
    }

    ~Impl() {
        KillTimer(box, kRepeatTimer);
        native->on_command = nullptr;
        native->on_notify = nullptr;
    }

    bool Limited() const { return min != max; }

    std::wstring Text() const { return WindowText(field); }

    int32_t Value() const { return forms_detail::ParseSpinText(Utf8(Text())).value_or(min); }

    // A change of the text, whoever made it, is one event once the form is created.
    void Notify() {
        const std::wstring text = Text();
        if (text == notified) {
            return;
        }
        notified = text;
        if (forms_win32::EventsAllowed(owner)) {
            DispatchEvent(owner->OnChange, owner);
        }
    }

    // The program's own writes report their change at once.
    void Write(const std::wstring& text) {
        programmatic = true;
        forms_win32::SetFieldTextFromStart(field, text);
        programmatic = false;
        Notify();
    }

    void SetTextIfDifferent(const std::wstring& text) {
        if (Text() != text) {
            Write(text);
        }
    }

    void Step(int delta) {
        int64_t v = static_cast<int64_t>(Value()) + delta;
        if (Limited()) {
            v = std::clamp<int64_t>(v, min, max);
        }
        v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max());
        SetTextIfDifferent(std::to_wstring(v));
    }

    void ClampAtFocusLoss() {
        if (!Limited()) {
            return;
        }
        // A digit string beyond 32 bits is no integer either: it reads as the minimum and stays
        // as typed, like letters, rather than turning into a limit the operator never typed.
        const auto v = forms_detail::ParseSpinText(Utf8(Text()));
        if (!v) {
            return;
        }
        const int32_t clamped = std::clamp(*v, min, max);
        if (clamped != *v) {
            Write(std::to_wstring(clamped));
        }
    }

    bool FieldMessage(UINT m, WPARAM wp, LPARAM, LRESULT& r) {
        switch (m) {
        case WM_KILLFOCUS: {
            // Only a move to another control of the window is leaving the field; another
            // application or window taking the keyboard is not.
            HWND to = reinterpret_cast<HWND>(wp);
            if (to != nullptr && GetAncestor(to, GA_ROOT) == GetAncestor(field, GA_ROOT)) {
                ClampAtFocusLoss();
            }
            return false;
        }
        case WM_KEYDOWN:
            if (wp == VK_UP || wp == VK_DOWN) {
                Step(wp == VK_UP ? +1 : -1);
                r = 0;
                return true;
            }
            return false;
        case WM_CHAR:
            if (!AcceptedChar(static_cast<wchar_t>(wp))) {
                forms_detail::RefusedKeyBeep();
                r = 0;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    // A step on press and on every repeat (first after 400 ms, then every 100 ms); the release
    // adds none.
    void ArrowMessage(UINT m, LPARAM lp) {
        switch (m) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT r{};
            GetClientRect(arrows, &r);
            repeat_delta = GET_Y_LPARAM_(lp) < (r.bottom - r.top) / 2 ? +1 : -1;
            if (GetFocus() != field) {
                SetFocus(field);
            }
            Step(repeat_delta);
            SetTimer(box, kRepeatTimer, kFirstRepeatMs, nullptr);
            break;
        }
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            StopRepeat();
            break;
        default:
            break;
        }
    }

    static int GET_Y_LPARAM_(LPARAM lp) { return static_cast<short>(HIWORD(lp)); }

    void StopRepeat() {
        KillTimer(box, kRepeatTimer);
        repeat_delta = 0;
    }

    bool BoxMessage(UINT m, WPARAM wp, LRESULT& r) {
        switch (m) {
        case kFieldChanged:
            change_posted = false;
            Notify();
            r = 0;
            return true;
        case WM_TIMER:
            if (wp != kRepeatTimer) {
                return false;
            }
            if (repeat_delta == 0 || (GetKeyState(VK_LBUTTON) & 0x8000) == 0) {
                StopRepeat();
            } else {
                Step(repeat_delta);
                SetTimer(box, kRepeatTimer, kRepeatMs, nullptr);
            }
            r = 0;
            return true;
        case WM_SETFOCUS:
            SetFocus(field);
            r = 0;
            return true;
        case WM_SIZE:
            Layout();
            return false;
        default:
            return false;
        }
    }

    // The field takes the whole control and the up-down puts itself at its right end.
    void Layout() {
        RECT r{};
        GetClientRect(box, &r);
        SetWindowPos(field, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(arrows, nullptr, 0, 0, 16, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(field), 0);
    }
};

TSpinEdit::TSpinEdit(TWinControl* parent) : TControl(parent, MakeSpin(parent)) {
    impl_ = std::make_unique<Impl>(this);
    impl_->notified = impl_->Text();
}

TSpinEdit::~TSpinEdit() = default;

int32_t TSpinEdit::Value() const {
    return impl_->Value();
}
void TSpinEdit::SetValue(int32_t value) {
    impl_->SetTextIfDifferent(std::to_wstring(value));
}
int32_t TSpinEdit::MinValue() const {
    return impl_->min;
}
int32_t TSpinEdit::MaxValue() const {
    return impl_->max;
}
void TSpinEdit::SetMinValue(int32_t value) {
    impl_->min = value;
}
void TSpinEdit::SetMaxValue(int32_t value) {
    impl_->max = value;
}
std::string TSpinEdit::Text() const {
    return Utf8(impl_->Text());
}
void TSpinEdit::SetText(const std::string& text) {
    impl_->SetTextIfDifferent(Wide(text));
}

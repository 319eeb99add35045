// A spin edit on Win32: a container window of its own holding an edit field and an up-down
// control, so that their notifications come to it.
#include "common/backend.h"
#include "create.h"
#include "edit.h"
#include "native.h"

using forms_win32::WindowText;

namespace {

constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;
constexpr UINT_PTR kRepeatTimer = 0x5e1;
// Posted to the spin edit when the operator changed its field.
constexpr UINT kFieldChanged = WM_APP + 0x32;

class Win32Spin final : public forms_backend::SpinPort {
public:
    Win32Spin(TSpinEdit& owner, forms_backend::SpinEvents& events)
        : owner_(owner), events_(events), native_(owner.native()), box_(native_->hwnd),
          field_(native_->field), arrows_(native_->updown), notified_(WindowText(field_)) {
        // The field reports one keystroke or paste that replaces a selection as two changes
        // (Common Controls 6: the removal, then the insertion): one change event follows, once
        // the field has handled the input.
        native_->on_command = [this](UINT code, HWND from) {
            if (from == field_ && code == EN_CHANGE && !programmatic_ && !change_posted_) {
                change_posted_ = true;
                PostMessageW(box_, kFieldChanged, 0, 0);
            }
        };
        // The up-down's own steps are not used: the arrows act through the mouse hook below.
        native_->on_notify = [](NMHDR* header, LRESULT& result) {
            if (header->code == UDN_DELTAPOS) {
                result = 1;
                return true;
            }
            return false;
        };
        forms_win32::AddFieldHook(native_, field_);
        native_->AddHook(field_, [this](HWND, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
            return FieldMessage(m, wp, r);
        });
        native_->AddHook(arrows_, [this](HWND, UINT m, WPARAM, LPARAM lp, LRESULT&) {
            ArrowMessage(m, lp);
            return false; // the up-down still draws its pressed arrow
        });
        native_->AddHook(box_, [this](HWND, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
            return BoxMessage(m, wp, r);
        });
    }

    ~Win32Spin() override {
        KillTimer(box_, kRepeatTimer);
        native_->on_command = nullptr;
        native_->on_notify = nullptr;
    }
    Win32Spin(const Win32Spin&) = delete;
    Win32Spin& operator=(const Win32Spin&) = delete;

    // The program's own writes report their change at once.
    void Write(const std::string& text) override {
        programmatic_ = true;
        forms_win32::SetFieldTextFromStart(field_, forms_win32::Wide(text));
        programmatic_ = false;
        Notify();
    }

private:
    // A change of the text, whoever made it, is one event once the form is created.
    void Notify() {
        const std::wstring text = WindowText(field_);
        if (text == notified_) {
            return;
        }
        notified_ = text;
        forms_detail::Raise(owner_.OnChange, owner_);
    }

    bool FieldMessage(UINT m, WPARAM wp, LRESULT& r) {
        switch (m) {
        case WM_KILLFOCUS: {
            // Only a move to another control of the window is leaving the field; another
            // application or window taking the keyboard is not.
            HWND to = reinterpret_cast<HWND>(wp);
            if (to != nullptr && GetAncestor(to, GA_ROOT) == GetAncestor(field_, GA_ROOT)) {
                events_.FocusLeft();
            }
            return false;
        }
        case WM_KEYDOWN:
            if (wp == VK_UP || wp == VK_DOWN) {
                events_.Step(wp == VK_UP ? +1 : -1);
                r = 0;
                return true;
            }
            return false;
        case WM_CHAR:
            if (!Accepted(static_cast<wchar_t>(wp))) {
                forms_detail::RefusedKeyBeep();
                r = 0;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    // Enter is never the field's; every other character as the shared part says.
    bool Accepted(wchar_t c) const {
        if (c == L'\r' || c == L'\n') {
            return false;
        }
        return events_.Accepts(forms_win32::Utf8(std::wstring(1, c)));
    }

    // A step on press and on every repeat (first after 400 ms, then every 100 ms); the release
    // adds none.
    void ArrowMessage(UINT m, LPARAM lp) {
        switch (m) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT r{};
            GetClientRect(arrows_, &r);
            const int y = static_cast<short>(HIWORD(lp));
            repeat_delta_ = y < (r.bottom - r.top) / 2 ? +1 : -1;
            if (GetFocus() != field_) {
                SetFocus(field_);
            }
            events_.Step(repeat_delta_);
            SetTimer(box_, kRepeatTimer, kFirstRepeatMs, nullptr);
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

    void StopRepeat() {
        KillTimer(box_, kRepeatTimer);
        repeat_delta_ = 0;
    }

    bool BoxMessage(UINT m, WPARAM wp, LRESULT& r) {
        switch (m) {
        case kFieldChanged:
            change_posted_ = false;
            Notify();
            r = 0;
            return true;
        case WM_TIMER:
            if (wp != kRepeatTimer) {
                return false;
            }
            if (repeat_delta_ == 0 || (GetKeyState(VK_LBUTTON) & 0x8000) == 0) {
                StopRepeat();
            } else {
                events_.Step(repeat_delta_);
                SetTimer(box_, kRepeatTimer, kRepeatMs, nullptr);
            }
            r = 0;
            return true;
        case WM_SETFOCUS:
            SetFocus(field_);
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
        GetClientRect(box_, &r);
        SetWindowPos(field_, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(arrows_, nullptr, 0, 0, 16, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(field_), 0);
    }

    TSpinEdit& owner_;
    forms_backend::SpinEvents& events_;
    NativeControl* native_;
    HWND box_;
    HWND field_;
    HWND arrows_;
    int repeat_delta_ = 0;       // the step an arrow held down repeats
    bool programmatic_ = false;  // the program itself writes the field
    bool change_posted_ = false; // a change of the operator's waits to be reported
    std::wstring notified_;      // the text the last change event reported
};

} // namespace

namespace forms_backend {

NativeControl* NewSpinEdit(TWinControl* parent) {
    HWND box = forms_win32::MakeChild(parent, forms_win32::kContainerClass, WS_CLIPCHILDREN,
                                      WS_EX_CONTROLPARENT);
    auto* n = new NativeControl(NativeControl::Kind::SpinEdit, box);
    // No ES_NUMBER: it refuses "-" and shows a balloon instead of a beep; the keys are checked
    // by the port.
    n->field =
        forms_win32::MakeWindow({WC_EDITW, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                 WS_EX_CLIENTEDGE, L"0", box});
    // No UDS_SETBUDDYINT: the up-down would clamp to its own 16-bit range and write thousands
    // separators; the text stays the field's own.
    forms_win32::WindowRequest arrows{UPDOWN_CLASSW, WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, 0, L"",
                                      box};
    arrows.form_font = false;
    n->updown = forms_win32::MakeWindow(arrows);
    // One step per press and per repeat: no acceleration.
    UDACCEL accel{0, 1};
    SendMessageW(n->updown, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
    n->parts = {n->field, n->updown};
    forms_win32::Attach(n, n->field);
    forms_win32::Attach(n, n->updown);
    return n;
}

std::unique_ptr<SpinPort> NewSpinPort(TSpinEdit& spin, SpinEvents& events) {
    return std::make_unique<Win32Spin>(spin, events);
}

} // namespace forms_backend

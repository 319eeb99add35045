// A combo box on Win32: the system's drop-down combo box (an edit field over a list). The
// shared part decides selection and completion; this part turns the box's notifications into
// the operator's edits and picks.
#include "common/backend.h"
#include "create.h"
#include "edit.h"
#include "native.h"

#include <imm.h>

#include <algorithm>
#include <utility>

using forms_win32::WindowText;

namespace {

// Posted to the combo box once its own handling of a selection has put the entry's text into
// the field.
constexpr UINT kSettle = WM_APP + 0x31;
// Posted once the field has handled an edit of the operator's.
constexpr UINT kEdited = WM_APP + 0x33;

std::wstring W(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string U(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

class Win32Combo final : public forms_backend::ComboPort {
public:
    Win32Combo(TComboBox& owner, forms_backend::ComboEvents& events)
        : events_(events), native_(owner.native()), combo_(native_->hwnd), edit_(native_->field) {
        native_->place = [this](int left, int top, int width, int height) {
            Place(left, top, width, height);
        };
        native_->on_command = [this](UINT code, HWND) { Command(code); };
        forms_win32::AddFieldHook(native_, edit_);
        native_->AddHook(edit_, [this](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT&) {
            FieldInput(m, wp, lp);
            return false;
        });
        native_->AddHook(combo_, [this](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
            if (m == kSettle) {
                Settle();
                r = 0;
                return true;
            }
            if (m == kEdited) {
                edit_posted_ = false;
                events_.Edited(std::exchange(edited_by_input_, false));
                r = 0;
                return true;
            }
            return false;
        });
    }

    ~Win32Combo() override {
        native_->on_command = nullptr;
        native_->place = nullptr;
    }
    Win32Combo(const Win32Combo&) = delete;
    Win32Combo& operator=(const Win32Combo&) = delete;

    int Count() const override { return static_cast<int>(SendMessageW(combo_, CB_GETCOUNT, 0, 0)); }
    std::u16string Item(int index) const override {
        return U(forms_win32::ComboEntry(combo_, index));
    }
    int Index() const override {
        return static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0));
    }
    std::u16string FieldText() const override { return U(WindowText(edit_)); }

    bool CaretAtEnd() const override {
        const auto [start, end] = Selection();
        return start == end && end == WindowText(edit_).size();
    }

    int FirstEntryBeginning(const std::u16string& text) const override {
        if (text.empty()) {
            return -1;
        }
        // Letter case ignored, the first entry in list order.
        return Find(CB_FINDSTRING, text);
    }

    int EntryEqualTo(const std::u16string& text) const override {
        return Find(CB_FINDSTRINGEXACT, text);
    }

    void Add(const std::u16string& text) override {
        const std::wstring entry = W(text);
        SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }

    void Clear() override {
        SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
        SetWindowTextW(edit_, L"");
    }

    // The combo box would put the entry's text into the field.
    void SelectKeepingField(int index) override {
        const std::wstring text = WindowText(edit_);
        const auto [start, end] = Selection();
        SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (WindowText(edit_) != text) {
            SetWindowTextW(edit_, text.c_str());
        }
        SendMessageW(edit_, EM_SETSEL, start, end);
    }

    void ShowCompletion(const std::u16string& text, std::size_t from) override {
        SetWindowTextW(edit_, W(text).c_str());
        SendMessageW(edit_, EM_SETSEL, from, text.size());
    }

    void Show(int index, const std::u16string& text) override {
        SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        forms_win32::SetFieldTextFromStart(edit_, W(text));
    }

private:
    // What reaches the field: keys that delete, and input that edits. The field also reports a
    // change where none was made (Wine: the selection Ctrl+A makes), which is no edit.
    void FieldInput(UINT m, WPARAM wp, LPARAM lp) {
        switch (m) {
        case WM_KEYDOWN:
            events_.KeyDown(wp == VK_BACK || wp == VK_DELETE ||
                            (wp == 'X' && (GetKeyState(VK_CONTROL) & 0x8000) != 0));
            // Each key starts afresh: what it edits comes after it (Delete here, a character,
            // a paste or a cut below).
            edited_by_input_ = wp == VK_DELETE;
            break;
        case WM_KEYUP:
            events_.KeyUp();
            break;
        case WM_CUT:
        case WM_CLEAR:
            events_.KeyDown(true);
            edited_by_input_ = true;
            break;
        case WM_CHAR:
            // Characters, backspace and Ctrl+Backspace (0x7f); Ctrl with a letter comes back as
            // the message it stands for (paste, cut, undo) or edits nothing.
            edited_by_input_ = edited_by_input_ || wp >= 0x20 || wp == 0x08;
            break;
        case WM_PASTE:
        case WM_UNDO:
        case EM_UNDO:
        case WM_IME_CHAR:
            edited_by_input_ = true;
            break;
        case WM_IME_COMPOSITION:
            edited_by_input_ = edited_by_input_ || (lp & GCS_RESULTSTR) != 0;
            break;
        default:
            break;
        }
    }

    std::pair<DWORD, DWORD> Selection() const {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    int Find(UINT message, const std::u16string& text) const {
        const std::wstring wanted = W(text);
        const auto found = SendMessageW(combo_, message, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(wanted.c_str()));
        return found == CB_ERR ? -1 : static_cast<int>(found);
    }

    // The window is the field plus the open list: the list gets room for eight entries. The
    // field's height follows from the height of its text area, which the combo box works out
    // again from the font on every resize: it is set after the move, until the field has the
    // height asked for.
    void Place(int left, int top, int width, int height) {
        const int item = static_cast<int>(SendMessageW(combo_, CB_GETITEMHEIGHT, 0, 0));
        const int list = 8 * std::max(item, 1) + 2;
        SetWindowPos(combo_, nullptr, left, top, width, height + list,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        int area = height - 6;
        for (int attempt = 0; attempt < 3 && area > 0; ++attempt) {
            SendMessageW(combo_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), area);
            RECT r{};
            GetWindowRect(combo_, &r);
            const int shown = r.bottom - r.top;
            if (shown == height) {
                break;
            }
            area += height - shown;
        }
    }

    void Command(UINT code) {
        if (events_.Adjusting() || restoring_) {
            return;
        }
        switch (code) {
        case CBN_EDITCHANGE:
            // A keystroke or paste over a selection comes as two edits (Common Controls 6:
            // the removal, then the insertion): the shared part hears of one, once.
            if (!edit_posted_) {
                edit_posted_ = true;
                PostMessageW(combo_, kEdited, 0, 0);
            }
            break;
        case CBN_SELCHANGE:
            // Moving through the open list is no choice yet.
            if (SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) == 0) {
                PostSettle();
            }
            break;
        case CBN_DROPDOWN:
            open_ = true;
            before_open_ = {Index(), WindowText(edit_)};
            break;
        case CBN_CLOSEUP:
            open_ = false;
            break;
        // The combo box ends a selection also for Enter or a focus change in the closed field:
        // only one in the open list is the operator's pick or refusal.
        case CBN_SELENDOK:
            if (open_) {
                picked_ = true;
                PostSettle();
            }
            break;
        case CBN_SELENDCANCEL:
            if (open_) {
                cancelled_ = true;
                PostSettle();
            }
            break;
        default:
            break;
        }
    }

    void PostSettle() {
        if (!settle_posted_) {
            settle_posted_ = true;
            PostMessageW(combo_, kSettle, 0, 0);
        }
    }

    // A list closed without a pick leaves the selection of the entry the operator moved to in
    // the box: what was shown before it opened comes back, as a refused pick leaves it.
    void Settle() {
        settle_posted_ = false;
        const bool was_picked = picked_;
        const bool was_cancelled = cancelled_ && !picked_;
        picked_ = false;
        cancelled_ = false;
        if (!was_cancelled) {
            events_.Picked(was_picked);
            return;
        }
        const auto& [index, text] = before_open_;
        if (Index() != index || WindowText(edit_) != text) {
            restoring_ = true;
            SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            SetWindowTextW(edit_, text.c_str());
            SendMessageW(edit_, EM_SETSEL, 0, -1);
            restoring_ = false;
        }
    }

    forms_backend::ComboEvents& events_;
    NativeControl* native_;
    HWND combo_;
    HWND edit_;
    bool settle_posted_ = false;
    bool edit_posted_ = false;
    bool picked_ = false;          // the operator picked an entry in the open list
    bool cancelled_ = false;       // the operator closed the list without a pick
    bool open_ = false;            // the list is dropped down
    bool restoring_ = false;       // this part itself puts back what was shown
    bool edited_by_input_ = false; // input that edits reached the field since the last report
    std::pair<int, std::wstring> before_open_{-1, {}};
};

} // namespace

namespace forms_backend {

NativeControl* NewComboBox(TWinControl* parent) {
    HWND w = forms_win32::MakeChild(parent, WC_COMBOBOXW,
                                    CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP);
    auto* n = new NativeControl(NativeControl::Kind::ComboBox, w);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(w, &info);
    n->field = info.hwndItem;
    n->parts.push_back(info.hwndItem);
    forms_win32::Attach(n, info.hwndItem);
    return n;
}

std::unique_ptr<ComboPort> NewComboPort(TComboBox& combo, ComboEvents& events) {
    return std::make_unique<Win32Combo>(combo, events);
}

} // namespace forms_backend

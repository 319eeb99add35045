#include "native.h"

#include <algorithm>

using forms_win32::Utf8;
using forms_win32::Wide;
using forms_win32::WindowText;

namespace {

// Posted to the combo box once its own handling of a selection has put the entry's text into
// the field.
constexpr UINT kSettle = WM_APP + 0x31;
// Posted once the field has handled an edit of the operator's.
constexpr UINT kEdited = WM_APP + 0x33;

NativeControl* MakeCombo(TWinControl* parent) {
    HWND w = forms_win32::CreateChild(parent, WC_COMBOBOXW,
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

} // namespace

struct TComboBox::Impl {
    struct Strings : TStrings {
        Impl* impl;
        explicit Strings(Impl* i) : impl(i) {}
        int Count() const override { return impl->Count(); }
        void Add(const std::string& text) override { impl->Add(Wide(text)); }
        void Clear() override { impl->Clear(); }
        std::string operator[](int index) const override {
            if (index < 0 || index >= Count()) {
                return {};
            }
            return Utf8(impl->Item(index));
        }
    };

    TComboBox* owner;
    NativeControl* native;
    HWND combo;
    HWND edit;
    Strings strings{this};
    // What the operator last saw: an operator action that leaves both unchanged is no change.
    int shown_index = -1;
    std::wstring shown_text;
    bool deleting = false;  // the key being pressed removes text
    bool adjusting = false; // the program itself changes list or field
    bool settle_posted = false;
    bool edit_posted = false;
    bool picked = false;    // the operator picked an entry in the open list
    bool cancelled = false; // the operator closed the list without a pick
    bool open = false;      // the list is dropped down

    explicit Impl(TComboBox* o)
        : owner(o), native(o->native()), combo(native->hwnd), edit(native->field) {
        native->place = [this](int left, int top, int width, int height) {
            Place(left, top, width, height);
        };
        native->on_command = [this](UINT code, HWND) { Command(code); };
        forms_win32::AddFieldHook(native, edit);
        native->AddHook(edit, [this](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
            if (m == WM_KEYDOWN) {
                deleting = wp == VK_BACK || wp == VK_DELETE ||
                           (wp == 'X' && (GetKeyState(VK_CONTROL) & 0x8000) != 0);
            } else if (m == WM_CUT || m == WM_CLEAR) {
                deleting = true;
            } else if (m == WM_KEYUP) {
                deleting = false; // an edit from elsewhere (a menu's paste) completes as typing
            }
            return false;
        });
        native->AddHook(combo, [this](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
            if (m == kSettle) {
                Settle();
                r = 0;
                return true;
            }
            if (m == kEdited) {
                edit_posted = false;
                // Nothing left changed (a character typed over the same one selected).
                if (WindowText(edit) != shown_text) {
                    Edited();
                }
                r = 0;
                return true;
            }
            return false;
        });
    }

    ~Impl() {
        native->on_command = nullptr;
        native->place = nullptr;
    }

    int Count() const { return static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); }
    int Index() const { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

    std::wstring Item(int index) const {
        const auto n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        if (n < 0) {
            return {};
        }
        std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(n));
        return text;
    }

    // The window is the field plus the open list: the list gets room for eight entries. The
    // field's height follows from the height of its text area, which the combo box works out
    // again from the font on every resize: it is set after the move, until the field has the
    // height asked for.
    void Place(int left, int top, int width, int height) {
        const int item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
        const int list = 8 * std::max(item, 1) + 2;
        SetWindowPos(combo, nullptr, left, top, width, height + list,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        int area = height - 6;
        for (int attempt = 0; attempt < 3 && area > 0; ++attempt) {
            SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), area);
            RECT r{};
            GetWindowRect(combo, &r);
            const int shown = r.bottom - r.top;
            if (shown == height) {
                break;
            }
            area += height - shown;
        }
    }

    void Command(UINT code) {
        if (adjusting) {
            return;
        }
        switch (code) {
        case CBN_EDITCHANGE:
            // A keystroke or paste over a selection comes as two edits (Common Controls 6:
            // the removal, then the insertion): completion and the event follow once.
            if (!edit_posted) {
                edit_posted = true;
                PostMessageW(combo, kEdited, 0, 0);
            }
            break;
        case CBN_SELCHANGE:
            // Moving through the open list is no choice yet.
            if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0) {
                PostSettle();
            }
            break;
        case CBN_DROPDOWN:
            open = true;
            break;
        case CBN_CLOSEUP:
            open = false;
            break;
        // The combo box ends a selection also for Enter or a focus change in the closed field:
        // only one in the open list is the operator's pick or refusal.
        case CBN_SELENDOK:
            if (open) {
                picked = true;
                PostSettle();
            }
            break;
        case CBN_SELENDCANCEL:
            if (open) {
                cancelled = true;
                PostSettle();
            }
            break;
        default:
            break;
        }
    }

    void PostSettle() {
        if (!settle_posted) {
            settle_posted = true;
            PostMessageW(combo, kSettle, 0, 0);
        }
    }

    // A pick from the list always changes; a step with the arrow keys in the closed field only
    // when it moved the selection or the text; closing the list without a pick puts back what
    // was shown.
    void Settle() {
        settle_posted = false;
        const bool was_picked = picked;
        const bool was_cancelled = cancelled && !picked;
        picked = false;
        cancelled = false;
        if (was_cancelled) {
            if (Index() != shown_index || WindowText(edit) != shown_text) {
                adjusting = true;
                SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(shown_index), 0);
                SetWindowTextW(edit, shown_text.c_str());
                SendMessageW(edit, EM_SETSEL, 0, -1);
                adjusting = false;
            }
            return;
        }
        if (!was_picked && Index() == shown_index && WindowText(edit) == shown_text) {
            return;
        }
        Changed();
    }

    // Sets the index without the text that the combo box would put into the field, keeping what
    // the operator sees (field, caret, selection).
    void SetIndexKeepingField(int index) {
        const std::wstring text = WindowText(edit);
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (WindowText(edit) != text) {
            SetWindowTextW(edit, text.c_str());
        }
        SendMessageW(edit, EM_SETSEL, start, end);
    }

    int FirstEntryBeginning(const std::wstring& text) const {
        if (text.empty()) {
            return -1;
        }
        // Letter case ignored, the first entry in list order.
        const auto found = SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(text.c_str()));
        return found == CB_ERR ? -1 : static_cast<int>(found);
    }

    void Edited() {
        adjusting = true;
        const std::wstring text = WindowText(edit);
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        // Completing after a deletion would put back what the operator just removed.
        const bool complete = !deleting && start == end && end == text.size();
        deleting = false;
        const int match = FirstEntryBeginning(text);
        SetIndexKeepingField(match);
        if (match >= 0 && complete) {
            const std::wstring entry = Item(match);
            const std::wstring full = text + entry.substr(std::min(text.size(), entry.size()));
            if (full != text) {
                SetWindowTextW(edit, full.c_str());
                SendMessageW(edit, EM_SETSEL, text.size(), full.size());
            }
        }
        adjusting = false;
        Changed();
    }

    void Changed() {
        Remember();
        if (forms_win32::EventsAllowed(owner)) {
            DispatchEvent(owner->OnChange, owner);
        }
    }

    void Remember() {
        shown_index = Index();
        shown_text = WindowText(edit);
    }

    void Add(const std::wstring& text) {
        adjusting = true;
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        adjusting = false;
        Remember();
    }

    void Clear() {
        adjusting = true;
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        SetWindowTextW(edit, L"");
        adjusting = false;
        Remember();
    }

    void SetItemIndex(int index) {
        adjusting = true;
        const bool valid = index >= 0 && index < Count();
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(valid ? index : -1), 0);
        forms_win32::SetFieldTextFromStart(edit, valid ? Item(index) : std::wstring());
        adjusting = false;
        Remember();
    }

    void SetText(const std::wstring& text) {
        adjusting = true;
        const auto exact = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(exact == CB_ERR ? -1 : exact), 0);
        forms_win32::SetFieldTextFromStart(edit, text);
        adjusting = false;
        Remember();
    }
};

TComboBox::TComboBox(TWinControl* parent) : TControl(parent, MakeCombo(parent)) {
    impl_ = std::make_unique<Impl>(this);
}

TComboBox::~TComboBox() = default;

TStrings& TComboBox::Items() {
    return impl_->strings;
}
int TComboBox::ItemIndex() const {
    return impl_->Index();
}
void TComboBox::SetItemIndex(int index) {
    impl_->SetItemIndex(index);
}
std::string TComboBox::Text() const {
    return Utf8(WindowText(impl_->edit));
}
void TComboBox::SetText(const std::string& text) {
    impl_->SetText(Wide(text));
}

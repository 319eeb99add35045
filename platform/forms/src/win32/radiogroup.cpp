#include "native.h"

#include <algorithm>

using forms_win32::EventsAllowed;

struct TRadioGroup::Impl {
    struct Strings : TStrings {
        Impl* impl;
        explicit Strings(Impl* i) : impl(i) {}
        int Count() const override { return static_cast<int>(impl->native->parts.size()); }
        void Add(const std::string& text) override { impl->Add(text); }
        void Clear() override { impl->Clear(); }
        std::string operator[](int index) const override {
            if (index < 0 || index >= Count()) {
                return {};
            }
            return forms_win32::Utf8(forms_win32::WindowText(impl->Button(index)));
        }
    };

    TRadioGroup* owner;
    NativeControl* native;
    int columns = 1;
    int index = -1;
    Strings strings{this};

    explicit Impl(TRadioGroup* o) : owner(o), native(o->native()) {
        native->on_command = [this](UINT code, HWND from) {
            if (code == BN_CLICKED) {
                Picked(from);
            }
        };
        native->AddHook(native->hwnd, [this](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
            if (m == WM_SIZE) {
                Arrange();
            }
            return false;
        });
    }

    ~Impl() { native->on_command = nullptr; }

    HWND Button(int i) const { return native->parts[static_cast<std::size_t>(i)]; }
    int Count() const { return static_cast<int>(native->parts.size()); }

    int IndexOf(HWND button) const {
        const auto found = std::find(native->parts.begin(), native->parts.end(), button);
        return found == native->parts.end() ? -1 : static_cast<int>(found - native->parts.begin());
    }

    void Check(int selected) {
        index = selected;
        for (int i = 0; i < Count(); ++i) {
            SendMessageW(Button(i), BM_SETCHECK, i == selected ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }

    // Only a change of the checked entry is a click: the checked one again changes nothing.
    void Select(int i, bool by_operator) {
        if (i < 0 || i >= Count() || i == index) {
            return;
        }
        Check(i);
        if (by_operator && EventsAllowed(owner)) {
            DispatchEvent(owner->OnClick, owner);
        }
    }

    void Picked(HWND from) { Select(IndexOf(from), true); }

    // The arrow keys move the choice to the neighbouring entry, round the ends, as in a
    // dialog's group of radio buttons.
    bool Key(HWND button, WPARAM key) {
        const int n = Count();
        const int at = IndexOf(button);
        if (at < 0 || n == 0) {
            return false;
        }
        int next = at;
        if (key == VK_LEFT || key == VK_UP) {
            next = (at + n - 1) % n;
        } else if (key == VK_RIGHT || key == VK_DOWN) {
            next = (at + 1) % n;
        } else {
            return false;
        }
        SetFocus(Button(next));
        Select(next, true);
        return true;
    }

    void Add(const std::string& text) {
        HWND b =
            CreateWindowExW(0, WC_BUTTONW, forms_win32::Wide(text).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_RADIOBUTTON | WS_TABSTOP,
                            0, 0, 0, 0, native->hwnd, nullptr, forms_win32::Instance(), nullptr);
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(forms_win32::FormFont()), FALSE);
        native->parts.push_back(b);
        forms_win32::Attach(native, b);
        native->AddHook(b, [this](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
            if (m == WM_KEYDOWN && Key(w, wp)) {
                r = 0;
                return true;
            }
            if (m == WM_GETDLGCODE) {
                r = DLGC_WANTARROWS | DLGC_RADIOBUTTON | DLGC_BUTTON;
                return true;
            }
            return false;
        });
        EnableWindow(b, owner->Usable() ? TRUE : FALSE);
        Arrange();
    }

    void Clear() {
        for (HWND b : native->parts) {
            DestroyWindow(b);
        }
        native->parts.clear();
        index = -1;
    }

    // Entries fill the columns top to bottom, columns left to right, evenly spaced inside the
    // frame below the caption, as the desktop toolkit lays out a radio group.
    void Arrange() {
        if (native->parts.empty()) {
            return;
        }
        RECT box{};
        GetClientRect(native->hwnd, &box);
        const int count = Count();
        const int cols = std::clamp(columns, 1, count);
        const int per_col = (count + cols - 1) / cols;
        const int text_h = forms_win32::FontLineHeight();
        const int width = std::max(0, static_cast<int>(box.right - 10) / cols);
        const int avail = std::max(0, static_cast<int>(box.bottom) - text_h - 5);
        const int height = std::max(1, avail / per_col);
        const int top = text_h + 1 + (avail % per_col) / 2;
        for (int i = 0; i < count; ++i) {
            const int col = i / per_col;
            const int row = i % per_col;
            SetWindowPos(Button(i), nullptr, col * width + 8, row * height + top, width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
};

TRadioGroup::TRadioGroup(TWinControl* parent)
    : TWinControl(parent, forms_win32::MakeGroupBox(parent, NativeControl::Kind::RadioGroup)) {
    impl_ = std::make_unique<Impl>(this);
}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::Caption() const {
    return forms_win32::Utf8(forms_win32::WindowText(native()->hwnd));
}

void TRadioGroup::SetCaption(const std::string& caption) {
    SetWindowTextW(native()->hwnd, forms_win32::Wide(caption).c_str());
}

TStrings& TRadioGroup::Items() {
    return impl_->strings;
}

void TRadioGroup::SetColumns(int columns) {
    impl_->columns = std::max(1, columns);
    impl_->Arrange();
}

int TRadioGroup::Columns() const {
    return impl_->columns;
}

int TRadioGroup::ItemIndex() const {
    return impl_->index;
}

void TRadioGroup::SetItemIndex(int index) {
    impl_->Check(index >= 0 && index < impl_->Count() ? index : -1);
}

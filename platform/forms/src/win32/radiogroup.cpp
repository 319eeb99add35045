// A radio group on Win32: a group box holding one radio button per entry; the arrow keys move
// the choice round the entries, as in a dialog's group of radio buttons.
#include "common/backend.h"
#include "container.h"
#include "create.h"
#include "native.h"

#include <algorithm>

namespace {

class Win32Radio final : public forms_backend::RadioPort {
public:
    Win32Radio(TRadioGroup& owner, forms_backend::RadioEvents& events)
        : owner_(owner), events_(events), native_(owner.native()) {
        native_->on_command = [this](UINT code, HWND from) {
            if (code == BN_CLICKED) {
                events_.Checked(IndexOf(from));
            }
        };
        native_->AddHook(native_->hwnd, [this](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
            if (m == WM_SIZE) {
                events_.Resized();
            }
            return false;
        });
    }
    ~Win32Radio() override { native_->on_command = nullptr; }
    Win32Radio(const Win32Radio&) = delete;
    Win32Radio& operator=(const Win32Radio&) = delete;

    int Count() const override { return static_cast<int>(native_->parts.size()); }

    std::string Text(int index) const override {
        return forms_win32::Utf8(forms_win32::WindowText(Button(index)));
    }

    void Add(const std::string& text) override {
        const std::wstring caption = forms_win32::Wide(text);
        HWND b = forms_win32::MakeWindow(
            {WC_BUTTONW, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_RADIOBUTTON | WS_TABSTOP, 0,
             caption.c_str(), native_->hwnd});
        native_->parts.push_back(b);
        forms_win32::Attach(native_, b);
        native_->AddHook(b, [this](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT& r) {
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
        EnableWindow(b, owner_.Usable() ? TRUE : FALSE);
    }

    void Clear() override {
        for (HWND b : native_->parts) {
            DestroyWindow(b);
        }
        native_->parts.clear();
    }

    void Check(int selected) override {
        for (int i = 0; i < Count(); ++i) {
            SendMessageW(Button(i), BM_SETCHECK, i == selected ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }

    forms_detail::Size Area() const override {
        RECT box{};
        GetClientRect(native_->hwnd, &box);
        return {static_cast<int>(box.right), static_cast<int>(box.bottom)};
    }

    int LineHeight() const override { return forms_win32::FontLineHeight(); }

    void PlaceEntry(int index, const forms_detail::Rect& r) override {
        SetWindowPos(Button(index), nullptr, r.left, r.top, r.width, r.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    HWND Button(int i) const { return native_->parts[static_cast<std::size_t>(i)]; }

    int IndexOf(HWND button) const {
        const auto found = std::find(native_->parts.begin(), native_->parts.end(), button);
        return found == native_->parts.end() ? -1
                                             : static_cast<int>(found - native_->parts.begin());
    }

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
        events_.Checked(next);
        return true;
    }

    TRadioGroup& owner_;
    forms_backend::RadioEvents& events_;
    NativeControl* native_;
};

} // namespace

namespace forms_backend {

NativeControl* NewRadioGroup(TWinControl* parent) {
    return forms_win32::MakeGroupBox(parent, NativeControl::Kind::RadioGroup);
}

std::unique_ptr<RadioPort> NewRadioPort(TRadioGroup& group, RadioEvents& events) {
    return std::make_unique<Win32Radio>(group, events);
}

} // namespace forms_backend

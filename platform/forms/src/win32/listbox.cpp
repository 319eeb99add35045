#include "create.h"
#include "native.h"

struct TListBox::Impl : TStrings {
    HWND list;
    explicit Impl(HWND l) : list(l) {}
    int Count() const override { return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)); }
    void Add(const std::string& text) override {
        const std::wstring wide = forms_win32::Wide(text);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    void Clear() override { SendMessageW(list, LB_RESETCONTENT, 0, 0); }
    std::string operator[](int index) const override {
        if (index < 0 || index >= Count()) {
            return {};
        }
        const auto n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(n));
        return forms_win32::Utf8(text);
    }
};

namespace {

NativeControl* MakeList(TWinControl* parent) {
    // Entries in the order they were added; the height as given, not rounded to whole lines.
    HWND w = forms_win32::MakeChild(parent, WC_LISTBOXW,
                                    LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                                    WS_EX_CLIENTEDGE);
    return new NativeControl(NativeControl::Kind::ListBox, w);
}

} // namespace

TListBox::TListBox(TWinControl* parent) : TControl(parent, MakeList(parent)) {
    impl_ = std::make_unique<Impl>(native()->hwnd);
}

TListBox::~TListBox() = default;

TStrings& TListBox::Items() {
    return *impl_;
}

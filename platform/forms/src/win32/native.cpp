// A native control's windows: which control a window belongs to, the hooks on its windows,
// and its end.
#include "native.h"

#include <utility>

namespace {

constexpr const wchar_t* kNativeProp = L"FormsNative";

LRESULT CALLBACK HookProc(HWND window, UINT message, WPARAM wp, LPARAM lp, UINT_PTR,
                          DWORD_PTR data) {
    auto* hook = reinterpret_cast<MessageHook*>(data);
    LRESULT result = 0;
    if ((*hook)(window, message, wp, lp, result)) {
        return result;
    }
    return DefSubclassProc(window, message, wp, lp);
}

} // namespace

NativeControl::NativeControl(Kind k, HWND h) : kind(k), hwnd(h) {
    is_form = k == Kind::Form;
    forms_win32::Attach(this, hwnd);
}

NativeControl::~NativeControl() {
    // Nothing of the control may hear of its own destruction: what the hooks and handlers
    // capture is already gone.
    on_command = nullptr;
    on_notify = nullptr;
    on_closed = nullptr;
    for (Hooked& h : hooks_) {
        RemoveWindowSubclass(h.window, HookProc, reinterpret_cast<UINT_PTR>(h.hook.get()));
    }
    hooks_.clear();
    for (HWND part : parts) {
        RemovePropW(part, kNativeProp);
    }
    if (hwnd != nullptr) {
        RemovePropW(hwnd, kNativeProp);
        DestroyWindow(hwnd);
    }
}

void NativeControl::AddHook(HWND window, MessageHook hook) {
    auto owned = std::make_unique<MessageHook>(std::move(hook));
    SetWindowSubclass(window, HookProc, reinterpret_cast<UINT_PTR>(owned.get()),
                      reinterpret_cast<DWORD_PTR>(owned.get()));
    hooks_.push_back(Hooked{window, std::move(owned)});
}

namespace forms_win32 {

NativeControl* FromWindow(HWND window) {
    return window == nullptr ? nullptr : static_cast<NativeControl*>(GetPropW(window, kNativeProp));
}

void Attach(NativeControl* native, HWND window) {
    SetPropW(window, kNativeProp, native);
}

} // namespace forms_win32

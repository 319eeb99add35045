// Timers tick on the application window, so that only the running message loop delivers them,
// between other events.
#include "native.h"

#include <map>

namespace {

std::map<UINT_PTR, TTimer*>& Timers() {
    static std::map<UINT_PTR, TTimer*> timers;
    return timers;
}

UINT_PTR next_id = 1;

} // namespace

struct TTimer::Impl {
    UINT_PTR id = next_id++;
    int interval = 1000;
    bool enabled = true;
    TForm* owner = nullptr;

    void Apply() {
        HWND window = forms_win32::ApplicationWindow();
        if (enabled && interval > 0) {
            SetTimer(window, id, static_cast<UINT>(interval), nullptr);
        } else {
            KillTimer(window, id);
        }
    }
};

TTimer::TTimer(TForm* owner) : impl_(std::make_unique<Impl>()) {
    impl_->owner = owner;
    if (owner != nullptr) {
        owner->AdoptComponent(this);
    }
    Timers()[impl_->id] = this;
    impl_->Apply();
}

TTimer::~TTimer() {
    KillTimer(forms_win32::ApplicationWindow(), impl_->id);
    Timers().erase(impl_->id);
    if (impl_->owner != nullptr) {
        impl_->owner->ReleaseComponent(this);
    }
}

int TTimer::Interval() const {
    return impl_->interval;
}

void TTimer::SetInterval(int milliseconds) {
    impl_->interval = milliseconds;
    impl_->Apply();
}

bool TTimer::Enabled() const {
    return impl_->enabled;
}

void TTimer::SetEnabled(bool enabled) {
    impl_->enabled = enabled;
    impl_->Apply();
}

namespace forms_win32 {

namespace {

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_TIMER) {
        const auto found = Timers().find(static_cast<UINT_PTR>(wp));
        // KillTimer leaves a tick already queued: a stopped timer's late tick is dropped.
        if (found != Timers().end() && found->second->Enabled() && found->second->Interval() > 0) {
            TTimer* timer = found->second;
            DispatchEvent(timer->OnTimer, timer);
        }
        return 0;
    }
    if (message == WM_SETTINGCHANGE && lp != 0 &&
        lstrcmpiW(reinterpret_cast<const wchar_t*>(lp), L"intl") == 0) {
        ReloadDecimalSeparator();
    }
    return DefWindowProcW(window, message, wp, lp);
}

} // namespace

HWND ApplicationWindow() {
    // A hidden top-level window rather than a message-only one: only top-level windows hear
    // the system's setting broadcasts.
    static HWND window = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ApplicationProc;
        wc.hInstance = Instance();
        wc.lpszClassName = L"FormsApplication";
        RegisterClassExW(&wc);
        return CreateWindowExW(WS_EX_TOOLWINDOW, L"FormsApplication", L"", WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, Instance(), nullptr);
    }();
    return window;
}

} // namespace forms_win32

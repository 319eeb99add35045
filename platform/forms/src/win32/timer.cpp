// Timers tick on the application window, so that only the running message loop delivers them,
// between other events.
#include "application.h"
#include "common/backend.h"

#include <map>

namespace {

class Win32Timer;

std::map<UINT_PTR, Win32Timer*>& Timers() {
    static std::map<UINT_PTR, Win32Timer*> timers;
    return timers;
}

UINT_PTR next_id = 1;

class Win32Timer final : public forms_backend::TimerPort {
public:
    explicit Win32Timer(std::function<void()> tick) : tick_(std::move(tick)) {
        Timers()[id_] = this;
    }
    ~Win32Timer() override {
        KillTimer(forms_win32::ApplicationWindow(), id_);
        Timers().erase(id_);
    }
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void Start(int milliseconds) override {
        SetTimer(forms_win32::ApplicationWindow(), id_, static_cast<UINT>(milliseconds), nullptr);
    }
    // A tick already queued stays queued: the shared part drops it.
    void Stop() override { KillTimer(forms_win32::ApplicationWindow(), id_); }

    void Tick() { tick_(); }

private:
    UINT_PTR id_ = next_id++;
    std::function<void()> tick_;
};

} // namespace

namespace forms_win32 {

void TimerTicked(UINT_PTR id) {
    const auto found = Timers().find(id);
    if (found != Timers().end()) {
        found->second->Tick();
    }
}

} // namespace forms_win32

namespace forms_backend {

std::unique_ptr<TimerPort> NewTimer(std::function<void()> tick) {
    return std::make_unique<Win32Timer>(std::move(tick));
}

} // namespace forms_backend

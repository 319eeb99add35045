/*
 * Keeps a backend timer port in step with an interval and an enabled flag, and passes its ticks to
 * OnTimer. Both setters go through Apply, which starts or stops the port to match.
 */
#include "backend.h"

struct TTimer::Impl {
    int interval = 1000;
    bool enabled = true;
    TForm* owner = nullptr;
    std::unique_ptr<forms_backend::TimerPort> port;

    // An interval of zero or less stops the timer but leaves the enabled flag as set.
    bool Running() const { return enabled && interval > 0; }

    void Apply() {
        if (Running()) {
            port->Start(interval);
        } else {
            port->Stop();
        }
    }
};

TTimer::TTimer(TForm* owner) : impl_(std::make_unique<Impl>()) {
    impl_->owner = owner;
    if (owner != nullptr) {
        owner->AdoptComponent(this);
    }
    // A tick the system had already queued when the timer stopped is dropped.
    impl_->port = forms_backend::NewTimer([this] {
        if (impl_->Running()) {
            DispatchEvent(OnTimer, this);
        }
    });
    impl_->Apply();
}

TTimer::~TTimer() {
    impl_->port->Stop();
    if (impl_->owner != nullptr) {
        // The form's teardown deletes its last component until the list is empty, so a timer that
        // stayed listed would be deleted twice.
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

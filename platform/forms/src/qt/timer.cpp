#include "internal.h"

#include <QTimer>

struct TTimer::Impl {
    QTimer timer;
    int interval = 1000;
    bool enabled = true;
    TForm* owner = nullptr;

    void Apply() {
        if (enabled && interval > 0) {
            timer.start(interval);
        } else {
            timer.stop();
        }
    }
};

TTimer::TTimer(TForm* owner) : impl_(std::make_unique<Impl>()) {
    impl_->owner = owner;
    if (owner != nullptr) {
        owner->AdoptComponent(this);
    }
    // Ticks come only from the running event loop, so the first one follows creation.
    QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->timer,
                     [this] { DispatchEvent(OnTimer, this); });
    impl_->Apply();
}

TTimer::~TTimer() {
    impl_->timer.stop();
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

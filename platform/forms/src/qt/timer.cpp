#include "common/backend.h"

#include <QTimer>

namespace {

// Ticks come only from the running event loop, so the first one follows creation.
class QtTimer final : public forms_backend::TimerPort {
public:
    explicit QtTimer(std::function<void()> tick) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
    }
    void Start(int milliseconds) override { timer_.start(milliseconds); }
    void Stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

namespace forms_backend {

std::unique_ptr<TimerPort> NewTimer(std::function<void()> tick) {
    return std::make_unique<QtTimer>(std::move(tick));
}

} // namespace forms_backend

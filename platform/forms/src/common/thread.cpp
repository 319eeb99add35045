/*
 * Runs Execute on a std::thread and settles who ends it: a free-on-terminate thread is detached
 * and deletes its own object, another stays joinable until WaitFor or the destructor joins it.
 * Nothing runs before Start, which AfterConstruction calls unless the object was made suspended.
 */
#include "forms/forms.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
std::atomic<bool> fail_next_start{false};
} // namespace

struct TThread::Impl {
    bool suspended;
    bool started = false;
    std::thread thread;
    std::atomic<bool> finished{false};
    // Held by Start until the thread object is settled (detached or kept), so that a
    // free-on-terminate thread cannot delete itself while Start still touches it.
    std::mutex start_mutex;
};

TThread::TThread(bool CreateSuspended) : impl_(std::make_unique<Impl>()) {
    impl_->suspended = CreateSuspended;
}

TThread::~TThread() {
    if (impl_->thread.joinable()) {
        // A thread cannot join itself, and destroying a joinable std::thread ends the process, so
        // here it is detached.
        if (impl_->thread.get_id() == std::this_thread::get_id()) {
            impl_->thread.detach();
        } else {
            impl_->thread.join();
        }
    }
}

void TThread::AfterConstruction() {
    if (!impl_->suspended) {
        Start();
    }
}

void TThread::Start() {
    std::unique_lock lock(impl_->start_mutex);
    if (impl_->started) {
        return;
    }
    // The exchange clears the flag, so one start fails; `started` is still false and Start can be
    // called again.
    if (fail_next_start.exchange(false)) {
        throw EThread("Thread creation error: " +
                      std::make_error_code(std::errc::resource_unavailable_try_again).message());
    }
    // Read once, so that Start and the new thread act on the same value even if Execute changes
    // the member.
    const bool free_on_terminate = FreeOnTerminate;
    try {
        impl_->thread = std::thread([this, free_on_terminate] {
            try {
                Execute();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "TThread: exception escaped Execute: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "TThread: unknown exception escaped Execute\n");
            }
            if (free_on_terminate) {
                // Wait until Start has let go of the object.
                { std::lock_guard settled(impl_->start_mutex); }
                // The object is gone after this, so the return keeps the thread from the store
                // below.
                delete this;
                return;
            }
            // Pairs with the acquire in Finished: a reader that sees true also sees what Execute
            // wrote.
            impl_->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        throw EThread(std::string("Thread creation error: ") + e.code().message());
    }
    impl_->started = true;
    if (free_on_terminate) {
        impl_->thread.detach();
    }
}

void TThread::WaitFor() {
    if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id()) {
        impl_->thread.join();
    }
}

bool TThread::Finished() const {
    return impl_->finished.load(std::memory_order_acquire);
}

void TThread::FailNextStartForTesting() {
    fail_next_start.store(true);
}

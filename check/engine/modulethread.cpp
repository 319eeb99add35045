/*
 * Runs the body on its own thread and lets other threads end its receives and waits. The flag
 * running_ ends one receive, while stop_ is final and is never cleared.
 */
#include "engine/modulethread.h"

#include <utility>

namespace check {

ModuleThread::ModuleThread(std::uint32_t receiveSliceMs)
    : receive_slice_ms_(receiveSliceMs), raw_(BufferCapacity), marks_(BufferCapacity),
      values_(BufferCapacity) {}

ModuleThread::~ModuleThread() {
    Stop();
    Join();
}

void ModuleThread::Start(std::function<void()> body) {
    thread_ = std::thread(std::move(body));
}

void ModuleThread::Stop() {
    {
        // Setting both flags under the lock keeps BeginReceive from turning running_ on again
        // after a stop, and a waiter from missing the wake-up.
        std::lock_guard guard(lock_);
        stop_ = true;
        running_.store(false);
    }
    wake_.notify_all();
}

void ModuleThread::Join() {
    // Makes a second Join, such as the destructor's, do nothing.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ModuleThread::BeginReceive(const Guard&) {
    if (stop_) {
        return false;
    }
    running_.store(true);
    return true;
}

bool ModuleThread::WaitUnlessStopped(Guard& guard, double seconds) {
    // The predicate ignores spurious wake-ups and returns at once when a stop was already asked.
    wake_.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return stop_; });
    return stop_;
}

ReceiveOutcome ModuleThread::Receive(Ltr11Record& module, std::int32_t skip,
                                     const ModuleReceiver::ChangeHandler& onChange,
                                     const ModuleReceiver::BlockHandler& onBlock,
                                     const ReceiveEnded& ended) {
    ModuleReceiver receiver(
        module, ModuleBuffers{raw_.data(), marks_.data(), values_.data(), BufferCapacity}, running_,
        skip, receive_slice_ms_);
    const ReceiveOutcome outcome = receiver.Acquire(onChange, onBlock);
    if (ended) {
        ended(outcome);
    }
    receiver.StopModule();
    return outcome;
}

} // namespace check

// One module's thread, as the fixed run and the watch both use it: the receive buffers, the
// thread, the stop request and the lock under which the thread hands its findings over. The
// body is the user's (one receive for a fixed run; open, receive and reopen for a watch); it
// receives through Receive(), whose handlers are the user's observers, called on this thread.
// A stop request ends a receive going on and any wait of the body's, so Stop() then Join() end
// the thread within one receive slice (plus what stopping a module takes the library).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "modulereceiver.h"

namespace check {

class ModuleThread {
public:
    using Guard = std::unique_lock<std::mutex>;
    // Called with the outcome after the receive loop ended, before the module is stopped: what
    // a run reports cannot wait for a server that no longer answers.
    using ReceiveEnded = std::function<void(const ReceiveOutcome&)>;

    explicit ModuleThread(std::uint32_t receiveSliceMs);
    // Stop() and Join().
    ~ModuleThread();
    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Once.
    void Start(std::function<void()> body);
    void Stop();
    void Join();

    // The lock Stop() takes, under which the user's figures are handed over too.
    Guard Lock() { return Guard(lock_); }
    bool StopAsked(const Guard&) const { return stop_; }
    // Under the lock, on the thread: marks a receive as going on; false when a stop was asked.
    // So a stop asked while a module was being opened is not lost.
    bool BeginReceive(const Guard&);
    // Ends the receive going on without ending the thread (the run's end, its --changes
    // reached, the watch's data that stopped).
    void EndReceive() { running_.store(false); }
    // Waits for `seconds` or a stop request, whichever comes first: true on a stop request.
    bool WaitUnlessStopped(Guard& guard, double seconds);

    // On the thread: receives from `module` until EndReceive(), a stop, or a failure, then
    // stops the module.
    ReceiveOutcome Receive(Ltr11Record& module, std::int32_t skip,
                           const ModuleReceiver::ChangeHandler& onChange,
                           const ModuleReceiver::BlockHandler& onBlock,
                           const ReceiveEnded& ended = nullptr);

private:
    std::uint32_t receive_slice_ms_;
    std::vector<std::uint32_t> raw_;
    std::vector<std::uint32_t> marks_;
    std::vector<double> values_;
    std::atomic<bool> running_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false; // guarded by lock_
    std::thread thread_;
};

} // namespace check

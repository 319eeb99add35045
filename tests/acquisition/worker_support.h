// Starting the acquisition worker the way START does, and waiting for it to end.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "LTR11RECTHREAD.h"
#include "runstate.h"

namespace worker_support {

// Raises the flags, creates the worker (running, freeing itself) and returns at once.
inline void StartWorker(std::int32_t channelCount, double channelRate) {
    Ltr11Module.ChannelCount = channelCount;
    Ltr11Module.ChannelRate = channelRate;
    WorkerAlive.store(true);
    Running.store(true);
    TThread::Create<LTR11THREAD>(false);
}

// DisplayText slot `slot`, read under DisplayLock as the window's refresh reads it.
inline std::string Slot(int slot) {
    std::lock_guard g(*DisplayLock);
    return DisplayText[static_cast<std::size_t>(slot)];
}

// Waits (generously, so a broken worker fails the test instead of hanging it) for WorkerAlive to
// fall, as STOP does.
inline bool WaitForWorkerEnd(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (WorkerAlive.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace worker_support

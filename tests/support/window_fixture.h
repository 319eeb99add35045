// Shared pieces of the window tests: putting the tool's global state back to program start,
// recording the error box, and ending a worker a test left running.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LTR11UNITS.h"
#include "cratestate.h"
#include "forms/forms.h"
#include "runstate.h"

namespace uitest {

// Waits for `done` while the window thread keeps handling events; false after `timeout_ms`.
template <typename Predicate>
bool WaitUntil(Predicate done, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        Application.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The entries of a list, in order.
inline std::vector<std::string> Entries(TStrings& items) {
    std::vector<std::string> entries;
    for (int i = 0; i < items.Count(); ++i) {
        entries.push_back(items[i]);
    }
    return entries;
}

// Every variable as it stands when the process starts.
inline void ResetToProgramStart() {
    std::memset(&CrateConnection, 0, sizeof CrateConnection);
    std::memset(CrateSerials, 0, sizeof CrateSerials);
    CrateCount = 0;
    SelectedCrate = 0;
    std::memset(Ltr11Slots, 0, sizeof Ltr11Slots);
    Ltr11SlotCount = 0;
    SyncUnitPresent = false;
    std::memset(&SyncUnitRecord, 0, sizeof SyncUnitRecord);
    Running.store(false);
    WorkerAlive.store(false);
    ResetRequest.store(0);
    DisplayLock.reset();
    for (auto& text : DisplayText) {
        text.clear();
    }
    std::memset(&Ltr11Module, 0, sizeof Ltr11Module);
}

// Ends a run the test left going. `release` lets a receive that waits return.
template <typename Release>
void EndAnyRun(Release release) {
    Running.store(false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (WorkerAlive.load() && std::chrono::steady_clock::now() < end) {
        release();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class ErrorBoxRecorder {
public:
    ErrorBoxRecorder() {
        Application.SetErrorBox(
            [this](const std::string& message) { messages.push_back(message); });
    }
    ~ErrorBoxRecorder() { Application.SetErrorBox({}); }
    ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
    ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

    std::vector<std::string> messages;
};

} // namespace uitest

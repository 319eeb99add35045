#include "system/stopsignal.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace check {

namespace {

std::atomic<unsigned> Requests{0};
std::atomic<bool> Interrupted{false}; // Ctrl-C or Ctrl-Break seen once
std::atomic<bool> Waiting{false};
HANDLE StopEvent = nullptr; // lives as long as the process

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // As with a second SIGINT on Linux: the next one ends the program at once.
        if (Interrupted.exchange(true) && !Waiting.load()) {
            return FALSE;
        }
        Requests.fetch_add(1);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process as soon as this returns: wait here while the run stops
        // its modules and prints its summary; the program's exit ends this thread too, and the
        // system's own time limit ends a run that takes longer.
        Requests.fetch_add(1);
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void InstallStopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // A harness without a console stops the program by setting this event.
    const std::wstring name = L"ltr11-synch-check-stop-" + std::to_wstring(GetCurrentProcessId());
    StopEvent = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
}

unsigned StopRequests() {
    // Reset once taken, so that setting it again is a request of its own.
    if (StopEvent != nullptr && WaitForSingleObject(StopEvent, 0) == WAIT_OBJECT_0) {
        ResetEvent(StopEvent);
        Requests.fetch_add(1);
    }
    return Requests.load();
}

bool StopSignalled() {
    return StopRequests() > 0;
}

void WaitingForReader() {
    Waiting.store(true);
}

} // namespace check

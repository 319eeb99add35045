#include "stopsignal.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace check {

namespace {

std::atomic<bool> Signalled{false};
std::atomic<bool> Interrupted{false}; // Ctrl-C or Ctrl-Break seen once
HANDLE StopEvent = nullptr;           // lives as long as the process

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // As with a second SIGINT on Linux: the next one ends the program at once.
        if (Interrupted.exchange(true)) {
            return FALSE;
        }
        Signalled.store(true);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process as soon as this returns: wait here while the run stops
        // its modules and prints its summary; the program's exit ends this thread too, and the
        // system's own time limit ends a run that takes longer.
        Signalled.store(true);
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

bool StopSignalled() {
    if (!Signalled.load() && StopEvent != nullptr &&
        WaitForSingleObject(StopEvent, 0) == WAIT_OBJECT_0) {
        Signalled.store(true);
    }
    return Signalled.load();
}

} // namespace check

/*
 * Records SIGINT or SIGTERM in an atomic flag that is polled through StopSignalled.
 */
#include "stopsignal.h"

#include <atomic>
#include <csignal>

namespace check {

namespace {

std::atomic<bool> Signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
    Signalled.store(true);
}

} // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The first delivery restores the default action, so a repeat of that signal terminates the
    // process.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalled() {
    return Signalled.load();
}

} // namespace check

#include "system/stopsignal.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace check {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<unsigned> Requests{0};
std::atomic<bool> Waiting{false};
std::atomic<bool> Seen[std::size(StopSignals)];
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int sig) {
    Requests.fetch_add(1);
    for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
        if (StopSignals[i] == sig && Seen[i].exchange(true) && !Waiting.load()) {
            // The second of its kind: the default action, as if no handler had been installed.
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            sigaction(sig, &fallback, nullptr);
            raise(sig);
        }
    }
}

} // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : StopSignals) {
        sigaction(sig, &action, nullptr);
    }
    // A reader that went away is a write error the program reports (exit status 4), not a
    // signal that ends it before the modules are stopped.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool StopSignalled() {
    return Requests.load() > 0;
}

unsigned StopRequests() {
    return Requests.load();
}

void WaitingForReader() {
    Waiting.store(true);
}

} // namespace check

// One module of a watch in its own thread: open it (sync type first, as after a crate restart
// the crate has forgotten it), receive until a fault or the stop, and on a fault count it, report
// it and open the module again after a backoff, leaving the other modules alone. Everything it
// keeps is a running aggregate (WatchTally), so it holds the same memory after a week as after a
// minute.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/options.h"
#include "engine/modulethread.h"
#include "run/summary.h"
#include "targets/crateaccess.h"
#include "watch/backoff.h"
#include "watch/metrics.h"
#include "watch/utctime.h"
#include "watch/watchevents.h"
#include "watch/watchtally.h"

namespace check {

struct WatchTarget {
    Options Given;     // --crate, --server, --sync, the module settings, --skip, --expect
    std::string Crate; // the serial as found, or as given when the server could not be asked
    std::int32_t Slot = 0;
    bool EveryChange = false;
    // The crate's LTR021 takes one client at a time: the watch's modules set the sync type in
    // turn under this lock (shared by them all) instead of refusing each other.
    std::mutex* UnitLock = nullptr;
    std::uint32_t ReceiveSliceMs = 250;
    WallClock Now = std::chrono::system_clock::now;
};

class ModuleWatch {
public:
    ModuleWatch(WatchTarget target, ModuleMetrics& metrics, WatchEventQueue& events);
    ~ModuleWatch();
    ModuleWatch(const ModuleWatch&) = delete;
    ModuleWatch& operator=(const ModuleWatch&) = delete;

    void Start();
    // Asks the thread to end; Join() waits for it (a module being opened or stopped may take the
    // library's request timeout).
    void Stop();
    void Join();

    std::int32_t Slot() const { return target_.Slot; }
    const std::string& Crate() const { return target_.Crate; }
    WatchSpan TakeSpan();
    WatchTotals Totals();

private:
    struct Fault {
        FaultKind Kind = FaultKind::Open;
        std::int32_t Status = 0;
        std::string Text;
    };
    void Body();
    std::optional<Fault> Receive(OpenedModule& module);
    void Push(WatchEvent event);

    WatchTarget target_;
    std::optional<Expectation> expectation_;
    ModuleMetrics& metrics_;
    WatchEventQueue& events_;
    ReopenBackoff backoff_; // the module's thread only
    WatchTally tally_;      // guarded by thread_'s lock
    // Last, so that it is stopped and joined before the rest goes.
    ModuleThread thread_;
};

} // namespace check

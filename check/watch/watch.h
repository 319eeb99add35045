// `--watch`: the modules are watched until a stop signal or --duration, each in its own thread
// (ModuleWatch) whose faults never end the watch. The main thread writes the events, a line per
// module every --report-every, serves the metrics with --metrics-listen, and at the end the
// summary made from the running aggregates. Exit status 0 after a stop or the duration. While it
// watches, output its reader does not take in time is dropped and counted, never waited for.
#pragma once

#include "cli/options.h"
#include <functional>

#include "output/programoutput.h"
#include "watch/utctime.h"

namespace check {

// What a watch takes from outside: where it writes, when to end early (a stop signal), and the
// wall clock its events and metrics are stamped with.
struct WatchEnvironment {
    ProgramOutput& Output;
    std::function<bool()> StopRequested;
    WallClock Now = std::chrono::system_clock::now;
};

int Watch(const Options& options, const WatchEnvironment& environment);

} // namespace check

// `--watch`: the modules are watched until a stop signal or --duration, each in its own thread
// (ModuleWatch) whose faults never end the watch. The main thread writes the events, a line per
// module every --report-every, serves the metrics with --metrics-listen, and at the end the
// summary made from the running aggregates. Exit status 0 after a stop or the duration. While it
// watches, output its reader does not take in time is dropped and counted, never waited for.
#pragma once

#include "cli/options.h"
#include "output/standardstreams.h"

namespace check {

int Watch(const Options& options, StandardStreams& streams);

} // namespace check

// A whole check on one crate: pick the crate and the modules, set the sync type, open and
// configure the modules, run, stop and close the modules, then write the summaries, the crate
// table and the plot. Returns
// the exit status; crate-system failures before the run are thrown as CrateError.
#pragma once

#include "cli/options.h"
#include "output/standardstreams.h"
#include "targets/crateaccess.h"

namespace check {

int Measure(const Options& options, CrateServer& server, StandardStreams& streams);

} // namespace check

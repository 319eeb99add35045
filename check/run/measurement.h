// A whole check on one crate: pick the crate and the modules, set the sync type, open and
// configure the modules, run, stop and close the modules, then write the summaries, the crate
// table and the plot. Returns
// the exit status (4 when the plot could not be written); crate-system failures before the run
// are thrown as CrateError.
#pragma once

#include "cli/options.h"
#include <functional>

#include "output/programoutput.h"
#include "targets/crateaccess.h"

namespace check {

// `stopRequested` is polled during the run (a stop signal).
int Measure(const Options& options, CrateServer& server, ProgramOutput& streams,
            const std::function<bool()>& stopRequested);

} // namespace check

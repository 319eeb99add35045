// A whole check on one crate: pick the crate and the modules, set the sync type, open and
// configure the modules, run, stop and close the modules, then write the summaries, the crate
// table and the plot. Returns
// the exit status; crate-system failures before the run are thrown as CrateError.
#pragma once

#include <stdexcept>

#include "crateaccess.h"
#include "options.h"
#include "standardstreams.h"

namespace check {

// --crate matches several serials when case is ignored and none exactly: a usage error.
class AmbiguousCrate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int Measure(const Options& options, CrateServer& server, StandardStreams& streams);

} // namespace check

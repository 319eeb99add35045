// A whole check on one crate: pick the crate and the modules, set the sync type, open and
// configure the modules, run, then write the summaries, the crate table and the plot. Returns
// the exit status; crate-system failures before the run are thrown as CrateError.
#pragma once

#include <stdexcept>

#include "crateaccess.h"
#include "options.h"

namespace check {

// Exit status of a report that could not be written in full (standard output, the plot).
inline constexpr int OutputFailedStatus = 4;

// --crate matches several serials when case is ignored and none exactly: a usage error.
class AmbiguousCrate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int Measure(const Options& options, CrateServer& server);

} // namespace check

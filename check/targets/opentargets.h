// The targets of a check or of one watched module, opened: the crate picked, its slots checked
// for LTR11 modules, the LTR021 required for --sync and told the sync type, then each module
// opened and configured. Throws CrateError (or AmbiguousCrate) with the step that failed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/options.h"
#include "targets/crateaccess.h"

namespace check {

struct OpenedTargets {
    std::string Crate;
    std::vector<std::unique_ptr<OpenedModule>> Modules; // in the order of the slots picked
};

// `unitLock`, when given, is held while the sync type is set: the LTR021 takes one client at a
// time, so the modules of a watch, each opening on its own, take turns instead of refusing
// each other.
OpenedTargets OpenTargets(const Options& options, CrateServer& server,
                          std::mutex* unitLock = nullptr);

} // namespace check

/*
 * Runs the steps from options to configured modules in a fixed order. Crate and slots are settled
 * before the sync type is set, so a bad choice changes nothing in the crate.
 */
#include "targets/opentargets.h"

#include <algorithm>

#include "targets/modulepick.h"

namespace check {

OpenedTargets OpenTargets(const Options& options, CrateServer& server, std::mutex* unitLock) {
    OpenedTargets targets;
    targets.Crate = PickCrate(options, server.Crates(), server);
    const SlotIds ids = server.Modules(targets.Crate);
    const std::vector<std::int32_t> slots = PickSlots(options, targets.Crate, ids);
    if (options.SyncType) {
        if (std::find(ids.begin(), ids.end(), SyncModuleId) == ids.end()) {
            throw CrateError(
                "crate " + targets.Crate + " has no LTR021, so --sync cannot set its sync type", 0);
        }
        // Owns no mutex when none was given; otherwise it is released at the end of this block,
        // before the modules are opened.
        std::unique_lock<std::mutex> turn;
        if (unitLock) {
            turn = std::unique_lock(*unitLock);
        }
        server.ApplySyncType(targets.Crate, *options.SyncType);
    }
    const ModuleSettings settings{options.Channels, options.Prescaler, options.Divider};
    // If one module fails, the exception destroys `targets`, which closes those already opened.
    for (const std::int32_t slot : slots) {
        targets.Modules.push_back(
            std::make_unique<OpenedModule>(server, targets.Crate, slot, settings));
    }
    return targets;
}

} // namespace check

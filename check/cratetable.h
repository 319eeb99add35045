// The crate table of a run with several modules of one crate. The START/SEC pair is the crate's
// own counter, so a mark change is the same event for every module: for every mark seen, which
// modules saw its change and which missed it, and whether modules at the same rate counted the
// same words since the same previous mark (within one word). The modules start one after another
// and stop one after another, so only the marks from the latest first change to the earliest
// last change are compared; a module that failed or stopped receiving before the end does not
// narrow that window, its silence counts as missed marks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run.h"

namespace check {

struct CrateMark {
    std::uint16_t Start = 0;
    std::uint16_t Sec = 0;
    // Per module, in the order of the run: the words since that module's previous change, or
    // nullopt when it missed this change.
    std::vector<std::optional<std::int32_t>> Words;
    // Per module: whether its previous change was the previous mark of the crate, so that its
    // count spans the same two marks as the others'.
    std::vector<bool> Comparable;
    bool CountsAgree = true; // among comparable modules of the same rate, within one word
};

struct CrateTable {
    std::vector<std::int32_t> Slots;
    std::vector<CrateMark> Marks;     // the compared window, in the crate's order
    std::vector<std::int32_t> Missed; // per module
    std::int32_t Disagreements = 0;   // marks whose counts do not agree
    bool Pass = false;
    std::string Reason;
};

CrateTable BuildCrateTable(const std::vector<ModuleResult>& modules);

} // namespace check

/*
 * Turns the user's options and what the server lists into one crate serial and a list of slot
 * numbers. PickCrate settles the serial first; PickSlots then works on that crate's module
 * identifiers. Neither opens anything, and a choice that cannot be met is thrown with the reason,
 * with status 0 for the CrateErrors.
 */
#include "targets/modulepick.h"

#include <algorithm>

#include "report/asciitext.h"

namespace check {

std::string PickCrate(const Options& options, const std::vector<std::string>& crates,
                      const CrateServer& server) {
    if (crates.empty()) {
        throw CrateError("the crate server at " + server.Where() + " lists no crate", 0);
    }
    if (!options.Crate) {
        return crates.front();
    }
    // An exact match wins before case is ignored: "ab1" picks itself even when "AB1" is listed
    // too.
    if (std::find(crates.begin(), crates.end(), *options.Crate) != crates.end()) {
        return *options.Crate;
    }
    // Serials are typed by hand from a label: the one that differs only in case is meant.
    std::vector<std::string> alike;
    // Goes through the whole list instead of stopping at the first match, since a second one makes
    // the choice ambiguous.
    for (const std::string& c : crates) {
        if (AsciiLower(c) == AsciiLower(*options.Crate)) {
            alike.push_back(c);
        }
    }
    const auto list = [](const std::vector<std::string>& serials) {
        std::string text;
        for (const std::string& c : serials) {
            text += (text.empty() ? "" : ", ") + c;
        }
        return text;
    };
    if (alike.size() == 1) {
        return alike.front();
    }
    if (alike.size() > 1) {
        throw AmbiguousCrate("--crate " + *options.Crate + " matches " + list(alike) +
                             " when case is ignored; give the serial exactly");
    }
    throw CrateError("crate " + *options.Crate + " not found; the crate server at " +
                         server.Where() + " lists " + list(crates),
                     0);
}

std::vector<std::int32_t> PickSlots(const Options& options, const std::string& serial,
                                    const SlotIds& ids) {
    std::vector<std::int32_t> ltr11;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == Ltr11ModuleId) {
            // Entry 0 is slot 1, so the list ascends by slot number.
            ltr11.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    if (options.Slots.empty()) {
        if (ltr11.empty()) {
            throw CrateError("crate " + serial + " holds no LTR11", 0);
        }
        // Without --slot, this is all LTR11 slots for --all-slots, else the lowest one.
        return options.AllSlots ? ltr11 : std::vector<std::int32_t>{ltr11.front()};
    }
    for (const std::int32_t slot : options.Slots) {
        // Slot numbers must lie between 1 and ids.size(), as the index is used directly.
        const std::uint16_t id = ids[static_cast<std::size_t>(slot - 1)];
        if (id != Ltr11ModuleId) {
            const std::string name = ModuleName(id);
            throw CrateError("slot " + std::to_string(slot) + " of crate " + serial +
                                 " holds no LTR11 (" + (name.empty() ? "empty" : name) + ")",
                             0);
        }
    }
    // The user's own order is kept, and the modules are opened in it.
    return options.Slots;
}

} // namespace check

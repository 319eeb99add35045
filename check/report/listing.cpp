/*
 * Asks the crate server what is plugged in and gives the answer as text or as JSON. ReadCrates
 * takes one snapshot into CrateInfo records, and both writers work from these alone, so neither
 * talks to the server. A crate whose modules could not be read stays in the list with its status,
 * and each writer prints that status in place of the slots. Slots are numbered from 1, one above
 * their index in Ids.
 */
#include "report/listing.h"

#include <iomanip>

namespace check {

std::vector<CrateInfo> ReadCrates(CrateServer& server) {
    std::vector<CrateInfo> crates;
    // Crates() is called outside the try, so a CrateError from it leaves ReadCrates; only a
    // failure of a single crate is kept as an entry.
    for (const std::string& serial : server.Crates()) {
        CrateInfo info;
        info.Serial = serial;
        try {
            info.Ids = server.Modules(serial);
            info.ModulesKnown = true;
        } catch (const CrateError& e) {
            // One crate that cannot be asked leaves the others listed.
            info.Status = e.Status;
        }
        crates.push_back(std::move(info));
    }
    return crates;
}

namespace {

// "3, 5, 6, 8-16"
std::string Ranges(const std::vector<std::size_t>& slots) {
    std::string text;
    for (std::size_t i = 0; i < slots.size();) {
        std::size_t j = i;
        while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(slots[i]);
        // A run of two reads better as "5, 6" than as "5-6", so the dash starts at three: 8, 9, 10
        // gives "8-10".
        if (j > i) {
            text += (j == i + 1 ? ", " : "-") + std::to_string(slots[j]);
        }
        i = j + 1;
    }
    return text;
}

} // namespace

void WriteListing(std::ostream& out, const std::vector<CrateInfo>& crates) {
    if (crates.empty()) {
        out << "no crates\n";
        return;
    }
    for (const CrateInfo& crate : crates) {
        out << "crate " << crate.Serial << "\n";
        if (!crate.ModulesKnown) {
            out << "  modules unknown: " << StatusText(crate.Status) << "\n";
            continue;
        }
        std::vector<std::size_t> empty;
        for (std::size_t i = 0; i < crate.Ids.size(); ++i) {
            const std::string name = ModuleName(crate.Ids[i]);
            if (name.empty()) {
                empty.push_back(i + 1);
            } else {
                out << "  slot " << std::setw(2) << i + 1 << "  " << name << "\n";
            }
        }
        if (!empty.empty()) {
            out << "  (" << (empty.size() == 1 ? "slot " : "slots ") << Ranges(empty)
                << " empty)\n";
        }
    }
}

nlohmann::ordered_json ListingDocument(const std::vector<CrateInfo>& crates) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const CrateInfo& crate : crates) {
        nlohmann::ordered_json entry;
        entry["serial"] = crate.Serial;
        nlohmann::ordered_json slots = nlohmann::ordered_json::array();
        // With ModulesKnown false the loop does not start, so "slots" is still present as an empty
        // array beside "error".
        for (std::size_t i = 0; i < crate.Ids.size() && crate.ModulesKnown; ++i) {
            const std::string name = ModuleName(crate.Ids[i]);
            if (!name.empty()) {
                slots.push_back({{"slot", i + 1}, {"module", name}});
            }
        }
        entry["slots"] = slots;
        if (!crate.ModulesKnown) {
            entry["error"] = StatusText(crate.Status);
        }
        list.push_back(entry);
    }
    nlohmann::ordered_json doc;
    doc["crates"] = list;
    return doc;
}

} // namespace check

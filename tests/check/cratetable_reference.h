// The crate table built from all of a run's changes at once, the rule as it reads: every mark
// any module saw in the compared window, with what each module counted for it. The tests hold
// the table that is built as the run goes against it.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "report/cratetable.h"

namespace check_test {

// What the reference calculation yields. Slots and Missed run parallel to the modules passed in,
// one entry per module even when no mark was compared, and Reason is filled whether or not the run
// passes.
struct ReferenceTable {
    std::vector<std::int32_t> Slots;
    std::vector<check::CrateMark> Marks;
    std::vector<std::int32_t> Missed;
    std::int32_t Disagreements = 0;
    bool Pass = false;
    std::string Reason;
};

// Works in passes over the whole run: give every change a key that no longer wraps, find the
// window the modules share, merge the changes inside it by key, then judge counts and misses in
// key order. Each module's changes must be in the order it saw them, as every key builds on the
// one before.
inline ReferenceTable ReferenceCrateTable(const std::vector<check::ModuleChanges>& modules) {
    struct Key {
        std::int64_t Start = 0;
        std::int64_t Sec = 0;
        // The sum decides the order and Start breaks ties. Equal sum and equal Start imply equal
        // Sec, so the order agrees with equality, as the maps below need.
        auto operator<=>(const Key& o) const {
            return std::tuple(Start + Sec, Start) <=> std::tuple(o.Start + o.Sec, o.Start);
        }
        bool operator==(const Key&) const = default;
    };
    // The signed 16-bit difference carries a counter across its wrap: 65535 to 0 counts as +1, 0
    // to 65535 as -1. This holds only while a true step stays within -32768 to 32767.
    const auto step = [](std::int64_t unwrapped, std::uint16_t from, std::uint16_t to) {
        return unwrapped + static_cast<std::int16_t>(static_cast<std::uint16_t>(to - from));
    };
    struct Keyed {
        Key At;
        std::optional<Key> Previous;
        std::int32_t Words = 0;
        std::uint16_t Start = 0;
        std::uint16_t Sec = 0;
    };
    ReferenceTable table;
    const std::size_t n = modules.size();
    table.Missed.assign(n, 0);
    for (const auto& m : modules) {
        table.Slots.push_back(m.Slot);
    }
    const auto reference = std::find_if(modules.begin(), modules.end(),
                                        [](const auto& m) { return !m.Changes.empty(); });
    if (reference == modules.end()) {
        table.Reason = "no module saw a mark change";
        return table;
    }
    const std::uint16_t ref_start = reference->Changes.front().Start;
    const std::uint16_t ref_sec = reference->Changes.front().Sec;
    std::vector<std::vector<Keyed>> keyed(n);
    std::optional<Key> first, last, last_of_any;
    for (std::size_t i = 0; i < n; ++i) {
        // Every module unwraps from the same reference change, so one mark gets the same key in
        // all of them. With a reference Sec of 65533, a module that starts at Sec 0 gets 65536,
        // just where the reference module arrives after its own wrap.
        Key key{ref_start, ref_sec};
        std::uint16_t start = ref_start, sec = ref_sec;
        for (const auto& c : modules[i].Changes) {
            const Key next{step(key.Start, start, c.Start), step(key.Sec, sec, c.Sec)};
            keyed[i].push_back({next, keyed[i].empty() ? std::nullopt : std::optional(key), c.Words,
                                c.Start, c.Sec});
            key = next;
            start = c.Start;
            sec = c.Sec;
        }
        if (keyed[i].empty()) {
            continue;
        }
        // The window opens at the latest first change and closes at the earliest last change of
        // the modules still receiving. Modules covering SEC 10 to 19 and 12 to 18 are compared on
        // 12 to 18.
        first = first ? std::max(*first, keyed[i].front().At) : keyed[i].front().At;
        last_of_any = last_of_any ? std::max(*last_of_any, keyed[i].back().At) : keyed[i].back().At;
        if (modules[i].ReceivingAtEnd) {
            last = last ? std::min(*last, keyed[i].back().At) : keyed[i].back().At;
        }
    }
    // No module with changes was still receiving, so the window runs to the latest change of any.
    if (!last) {
        last = last_of_any;
    }
    std::map<Key, check::CrateMark> marks;
    std::map<Key, std::vector<std::optional<Key>>> previous;
    for (std::size_t i = 0; i < n; ++i) {
        for (const Keyed& k : keyed[i]) {
            if (k.At < *first || *last < k.At) {
                continue;
            }
            auto [it, fresh] = marks.try_emplace(k.At);
            if (fresh) {
                it->second.Start = k.Start;
                it->second.Sec = k.Sec;
                it->second.Words.assign(n, std::nullopt);
                it->second.Comparable.assign(n, false);
                previous[k.At].assign(n, std::nullopt);
            }
            it->second.Words[i] = k.Words;
            previous[k.At][i] = k.Previous;
        }
    }
    std::optional<Key> prior;
    for (auto& [key, mark] : marks) {
        std::map<long double, std::pair<std::int32_t, std::int32_t>> spread;
        for (std::size_t i = 0; i < n; ++i) {
            if (!mark.Words[i]) {
                ++table.Missed[i];
                continue;
            }
            // Counts cover the same interval only if the module's own previous change is the
            // table's preceding mark. A module that missed 14 and 15 has 13 before 16, so its
            // longer count is left out. The first mark has no predecessor and is never comparable.
            mark.Comparable[i] = prior && previous[key][i] == prior;
            if (mark.Comparable[i]) {
                const std::int32_t w = *mark.Words[i];
                auto [it, fresh] = spread.try_emplace(modules[i].RateHz, w, w);
                it->second.first = std::min(it->second.first, w);
                it->second.second = std::max(it->second.second, w);
            }
        }
        for (const auto& [rate, range] : spread) {
            // The limit is on the whole spread at one rate: 3124 and 3125 agree, but 3124, 3125
            // and 3126 together do not.
            mark.CountsAgree = mark.CountsAgree && range.second - range.first <= 1;
        }
        table.Disagreements += mark.CountsAgree ? 0 : 1;
        prior = key;
        table.Marks.push_back(mark);
    }
    std::string slots;
    for (const std::int32_t s : table.Slots) {
        slots += (slots.empty() ? "" : ", ") + std::to_string(s);
    }
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < n; ++i) {
        if (table.Missed[i] > 0) {
            faults.push_back("slot " + std::to_string(modules[i].Slot) + " missed " +
                             std::to_string(table.Missed[i]) + " of " +
                             std::to_string(table.Marks.size()) + " marks");
        }
    }
    if (table.Disagreements > 0) {
        faults.push_back("counts differ by more than one word at " +
                         std::to_string(table.Disagreements) + " marks");
    }
    // An empty window produces no faults, so the marks must be checked as well.
    table.Pass = faults.empty() && !table.Marks.empty();
    if (table.Marks.empty()) {
        table.Reason = "no mark seen by all modules of slots " + slots;
    } else if (faults.empty()) {
        table.Reason = "slots " + slots + " saw all " + std::to_string(table.Marks.size()) +
                       " marks, counts agree within one word";
    } else {
        for (const std::string& f : faults) {
            table.Reason += (table.Reason.empty() ? "" : "; ") + f;
        }
    }
    return table;
}

} // namespace check_test

/*
 * Lines up the mark changes that several modules of one crate recorded and judges whether they saw
 * the same marks with matching word counts. Each module's 16-bit counters are unwrapped against
 * one shared reference, which gives every change a key that sorts. The keys fix a window in which
 * the modules can be compared, changes inside it are merged into one row per mark, and the rows
 * are then walked in order to count misses and disagreements. The verdict and its reason come from
 * those counts.
 */
#include "cratetable.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace check {

namespace {

// A mark pair placed on the crate's count of steps: both counters only ever step up, so their
// sum, unwrapped past 65535, orders the marks. Every module unwraps against the same reference.
struct MarkKey {
    std::int64_t Start = 0;
    std::int64_t Sec = 0;
    std::int64_t Order() const { return Start + Sec; }
    // Start breaks ties between equal sums. Equal sum and equal Start imply equal Sec, so this
    // order agrees with operator== as the map lookups need.
    auto operator<=>(const MarkKey& other) const {
        return std::tuple(Order(), Start) <=> std::tuple(other.Order(), other.Start);
    }
    bool operator==(const MarkKey& other) const = default;
};

// Adds the shortest signed way round the 16-bit circle: from 65535 to 2 is +3, from 10 to 7 is -3.
// It holds while the two values are less than 32768 steps apart.
std::int64_t Step(std::int64_t unwrapped, std::uint16_t from, std::uint16_t to) {
    return unwrapped + static_cast<std::int16_t>(static_cast<std::uint16_t>(to - from));
}

struct KeyedChange {
    MarkKey Key;
    // Empty for a module's first change, which has nothing before it.
    std::optional<MarkKey> Previous;
    std::int32_t Words = 0;
};

// Unwraps one module's changes, each from the one before and the first from the reference. With a
// reference Start of 65534, values 65535, 0, 1 become 65535, 65536, 65537, so the order survives
// the wrap.
std::vector<KeyedChange> Keyed(const ModuleResult& module, std::uint16_t refStart,
                               std::uint16_t refSec) {
    std::vector<KeyedChange> keyed;
    MarkKey key{refStart, refSec};
    std::uint16_t start = refStart;
    std::uint16_t sec = refSec;
    for (const ChangeRecord& change : module.Changes) {
        const MarkKey next{Step(key.Start, start, change.Start), Step(key.Sec, sec, change.Sec)};
        KeyedChange k{next, keyed.empty() ? std::nullopt : std::optional(key), change.Words};
        keyed.push_back(k);
        key = next;
        start = change.Start;
        sec = change.Sec;
    }
    return keyed;
}

std::string SlotList(const std::vector<std::int32_t>& slots) {
    std::string text;
    for (const std::int32_t slot : slots) {
        text += (text.empty() ? "" : ", ") + std::to_string(slot);
    }
    return text;
}

} // namespace

CrateTable BuildCrateTable(const std::vector<ModuleResult>& modules) {
    CrateTable table;
    const std::size_t n = modules.size();
    table.Missed.assign(n, 0);
    for (const ModuleResult& m : modules) {
        table.Slots.push_back(m.Slot);
    }

    // Any module with a change can serve as the reference, as long as all modules are unwrapped
    // from the same one.
    const auto reference = std::find_if(modules.begin(), modules.end(),
                                        [](const auto& m) { return !m.Changes.empty(); });
    if (reference == modules.end()) {
        table.Reason = "no module saw a mark change";
        return table;
    }
    const std::uint16_t ref_start = reference->Changes.front().Start;
    const std::uint16_t ref_sec = reference->Changes.front().Sec;

    std::vector<std::vector<KeyedChange>> keyed;
    std::optional<MarkKey> first;
    std::optional<MarkKey> last;
    std::optional<MarkKey> last_of_any;
    for (const ModuleResult& m : modules) {
        keyed.push_back(Keyed(m, ref_start, ref_sec));
        const auto& k = keyed.back();
        if (k.empty()) {
            continue;
        }
        // The window opens at the latest of the first marks, so a module that started later is not
        // charged with earlier ones.
        first = first ? std::max(*first, k.front().Key) : k.front().Key;
        last_of_any = last_of_any ? std::max(*last_of_any, k.back().Key) : k.back().Key;
        if (m.ReceivingAtEnd) {
            // The window closes at the earliest last mark among modules still receiving. One that
            // stopped early does not shorten it: if the others reach order 20 and it stopped at
            // 15, the later marks count as missed.
            last = last ? std::min(*last, k.back().Key) : k.back().Key;
        }
    }
    if (!last) {
        last = last_of_any; // every module ended early: compare up to the last mark seen
    }

    // Every mark any module saw inside the window, with what each module counted for it.
    std::map<MarkKey, CrateMark> marks;
    std::map<MarkKey, std::vector<std::optional<MarkKey>>> previous;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < keyed[i].size(); ++c) {
            const KeyedChange& change = keyed[i][c];
            // Both ends are set here, because the reference module has at least one change. When
            // first lies after last, each change is skipped and the table stays empty.
            if (change.Key < *first || *last < change.Key) {
                continue;
            }
            const ChangeRecord& m = modules[i].Changes[c];
            // The first module to show a mark creates its row, with one entry per module; an entry
            // still empty at the end means that module missed it.
            auto [it, fresh] = marks.try_emplace(change.Key);
            if (fresh) {
                it->second.Start = m.Start;
                it->second.Sec = m.Sec;
                it->second.Words.assign(n, std::nullopt);
                it->second.Comparable.assign(n, false);
                previous[change.Key].assign(n, std::nullopt);
            }
            it->second.Words[i] = change.Words;
            previous[change.Key][i] = change.Previous;
        }
    }

    // The map iterates in mark order, so this is the key of the row just before the current one.
    std::optional<MarkKey> prior;
    for (auto& [key, mark] : marks) {
        // Grouped by rate, because modules sampling at different rates collect different numbers
        // of words between the same marks.
        std::map<long double, std::pair<std::int32_t, std::int32_t>> spread; // rate -> min, max
        for (std::size_t i = 0; i < n; ++i) {
            if (!mark.Words[i]) {
                ++table.Missed[i];
                continue;
            }
            // A count is compared only if the module's own previous change was the preceding row;
            // after a missed mark its count spans a longer stretch. Testing `prior` first keeps an
            // empty Previous from matching on the first row.
            mark.Comparable[i] = prior && previous[key][i] == prior;
            if (mark.Comparable[i]) {
                const std::int32_t words = *mark.Words[i];
                auto [it, fresh] = spread.try_emplace(modules[i].RateHz, words, words);
                it->second.first = std::min(it->second.first, words);
                it->second.second = std::max(it->second.second, words);
            }
        }
        for (const auto& [rate, range] : spread) {
            // Counts of 1000 and 1001 agree, 1000 and 1002 do not. A module alone at its rate has
            // a range of 0 and cannot disagree.
            if (range.second - range.first > 1) {
                mark.CountsAgree = false;
            }
        }
        if (!mark.CountsAgree) {
            ++table.Disagreements;
        }
        prior = key;
        table.Marks.push_back(mark);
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
    // An empty table has no faults either, so it needs its own test to keep it from passing.
    table.Pass = faults.empty() && !table.Marks.empty();
    if (table.Marks.empty()) {
        table.Reason = "no mark seen by all modules of slots " + SlotList(table.Slots);
    } else if (faults.empty()) {
        table.Reason = "slots " + SlotList(table.Slots) + " saw all " +
                       std::to_string(table.Marks.size()) + " marks, counts agree within one word";
    } else {
        for (const std::string& fault : faults) {
            table.Reason += (table.Reason.empty() ? "" : "; ") + fault;
        }
    }
    return table;
}

} // namespace check

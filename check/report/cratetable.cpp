#include "report/cratetable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace check {

namespace {

std::int32_t Step(std::int32_t unwrapped, std::uint16_t from, std::uint16_t to) {
    return unwrapped + static_cast<std::int16_t>(static_cast<std::uint16_t>(to - from));
}

std::string SlotList(const std::vector<std::int32_t>& slots) {
    std::string text;
    for (const std::int32_t slot : slots) {
        text += (text.empty() ? "" : ", ") + std::to_string(slot);
    }
    return text;
}

} // namespace

bool MarkList::AgreeAt(std::size_t mark) const {
    // Per rate among the comparable counts: the smallest and the largest (a crate holds at most
    // 16 modules, so a list serves).
    struct Spread {
        long double Rate;
        std::int32_t Low;
        std::int32_t High;
    };
    std::array<Spread, 16> spreads{};
    std::size_t used = 0;
    for (std::size_t i = 0; i < modules_; ++i) {
        const std::int32_t words = WordsAt(mark, i);
        if (words == Missed || !ComparableAt(mark, i)) {
            continue;
        }
        std::size_t k = 0;
        while (k < used && spreads[k].Rate != rates_[i]) {
            ++k;
        }
        if (k == used) {
            if (used == spreads.size()) {
                continue; // more rates than a crate has slots: cannot happen
            }
            spreads[used++] = {rates_[i], words, words};
            continue;
        }
        spreads[k].Low = std::min(spreads[k].Low, words);
        spreads[k].High = std::max(spreads[k].High, words);
    }
    return std::all_of(spreads.begin(), spreads.begin() + static_cast<std::ptrdiff_t>(used),
                       [](const Spread& s) { return s.High - s.Low <= 1; });
}

CrateMark MarkList::operator[](std::size_t i) const {
    CrateMark mark;
    mark.Start = StartAt(i);
    mark.Sec = SecAt(i);
    for (std::size_t m = 0; m < modules_; ++m) {
        mark.Words.push_back(WordsOf(i, m));
        mark.Comparable.push_back(ComparableAt(first_ + i, m));
    }
    mark.CountsAgree = CountsAgreeAt(i);
    return mark;
}

CrateTableBuilder::CrateTableBuilder(std::vector<std::int32_t> slots,
                                     std::vector<long double> rates)
    : slots_(std::move(slots)), modules_(slots_.size()) {
    marks_.modules_ = slots_.size();
    marks_.rates_ = std::move(rates);
}

// The index of the mark `key`, made where it belongs when no module has seen it yet. A module's
// marks come in order, so the search starts at its previous one.
std::size_t CrateTableBuilder::Place(const MarkList::Key& key, std::size_t from) {
    auto& keys = marks_.keys_;
    const auto at =
        std::lower_bound(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.end(), key);
    const auto index = static_cast<std::size_t>(at - keys.begin());
    if (at != keys.end() && *at == key) {
        return index;
    }
    const std::size_t n = marks_.modules_;
    keys.insert(at, key);
    const auto cell = static_cast<std::ptrdiff_t>(index * n);
    marks_.words_.insert(marks_.words_.begin() + cell, n, MarkList::Missed);
    marks_.comparable_.insert(marks_.comparable_.begin() + cell, n, 0);
    if (index + 1 < keys.size()) {
        // A mark now stands between the next one and its previous: no count there spans the
        // two any more, except that of the module that saw this one, which it sets when it
        // reaches the next.
        std::fill_n(marks_.comparable_.begin() + cell + static_cast<std::ptrdiff_t>(n), n, 0);
        for (Module& m : modules_) {
            if (m.Seen && m.At >= index) {
                ++m.At;
            }
        }
    }
    return index;
}

void CrateTableBuilder::Add(std::size_t module, std::uint16_t start, std::uint16_t sec,
                            std::int32_t words) {
    if (!referenced_) {
        // Every module unwraps against the same reference: the first mark any module saw.
        marks_.ref_start_ = start;
        marks_.ref_sec_ = sec;
        referenced_ = true;
    }
    Module& m = modules_[module];
    const MarkList::Key key =
        m.Seen ? MarkList::Key{Step(m.Last.Start, m.Start, start), Step(m.Last.Sec, m.Sec, sec)}
               : MarkList::Key{Step(0, marks_.ref_start_, start), Step(0, marks_.ref_sec_, sec)};
    // A mark behind the module's last (its counters set back, as after a crate restart) is
    // looked for from the start.
    const std::size_t index = Place(key, m.Seen && m.Last < key ? m.At + 1 : 0);
    const std::size_t cell = index * marks_.modules_ + module;
    marks_.words_[cell] = words;
    // Comparable when its previous change was the crate's previous mark.
    marks_.comparable_[cell] = m.Seen && index > 0 && m.At == index - 1 ? 1 : 0;
    if (!m.Seen) {
        m.First = key;
    }
    m.Seen = true;
    m.Last = key;
    m.Start = start;
    m.Sec = sec;
    m.At = index;
}

CrateTable CrateTableBuilder::Finish(const std::vector<bool>& receivingAtEnd) && {
    CrateTable table;
    const std::size_t n = slots_.size();
    table.Slots = slots_;
    table.Missed.assign(n, 0);

    std::optional<MarkList::Key> first;
    std::optional<MarkList::Key> last;
    std::optional<MarkList::Key> last_of_any;
    for (std::size_t i = 0; i < n; ++i) {
        const Module& m = modules_[i];
        if (!m.Seen) {
            continue;
        }
        first = first ? std::max(*first, m.First) : m.First;
        last_of_any = last_of_any ? std::max(*last_of_any, m.Last) : m.Last;
        if (i < receivingAtEnd.size() && receivingAtEnd[i]) {
            last = last ? std::min(*last, m.Last) : m.Last;
        }
    }
    if (!first) {
        table.Reason = "no module saw a mark change";
        table.Marks = std::move(marks_);
        table.Marks.first_ = table.Marks.last_ = 0;
        return table;
    }
    if (!last) {
        last = last_of_any; // every module ended early: compare up to the last mark seen
    }

    MarkList& marks = marks_;
    const auto& keys = marks.keys_;
    marks.first_ =
        static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), *first) - keys.begin());
    marks.last_ = std::max(
        marks.first_,
        static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), *last) - keys.begin()));
    if (marks.first_ < marks.last_) {
        // The first compared mark has no previous one in the window to span.
        std::fill_n(marks.comparable_.begin() + static_cast<std::ptrdiff_t>(marks.first_ * n), n,
                    0);
    }
    for (std::size_t at = marks.first_; at < marks.last_; ++at) {
        for (std::size_t i = 0; i < n; ++i) {
            table.Missed[i] += marks.WordsAt(at, i) == MarkList::Missed ? 1 : 0;
        }
        const bool agree = marks.AgreeAt(at);
        marks.agree_.push_back(agree ? 1 : 0);
        table.Disagreements += agree ? 0 : 1;
    }
    const std::size_t compared = marks.last_ - marks.first_;
    table.Marks = std::move(marks_);

    std::vector<std::string> faults;
    for (std::size_t i = 0; i < n; ++i) {
        if (table.Missed[i] > 0) {
            faults.push_back("slot " + std::to_string(slots_[i]) + " missed " +
                             std::to_string(table.Missed[i]) + " of " + std::to_string(compared) +
                             " marks");
        }
    }
    if (table.Disagreements > 0) {
        faults.push_back("counts differ by more than one word at " +
                         std::to_string(table.Disagreements) + " marks");
    }
    table.Pass = faults.empty() && compared > 0;
    if (compared == 0) {
        table.Reason = "no mark seen by all modules of slots " + SlotList(table.Slots);
    } else if (faults.empty()) {
        table.Reason = "slots " + SlotList(table.Slots) + " saw all " + std::to_string(compared) +
                       " marks, counts agree within one word";
    } else {
        for (const std::string& fault : faults) {
            table.Reason += (table.Reason.empty() ? "" : "; ") + fault;
        }
    }
    return table;
}

CrateTable BuildCrateTable(const std::vector<ModuleChanges>& modules) {
    std::vector<std::int32_t> slots;
    std::vector<long double> rates;
    std::vector<bool> receiving;
    for (const ModuleChanges& m : modules) {
        slots.push_back(m.Slot);
        rates.push_back(m.RateHz);
        receiving.push_back(m.ReceivingAtEnd);
    }
    CrateTableBuilder builder(std::move(slots), std::move(rates));
    for (std::size_t i = 0; i < modules.size(); ++i) {
        for (const ModuleChanges::Change& c : modules[i].Changes) {
            builder.Add(i, c.Start, c.Sec, c.Words);
        }
    }
    return std::move(builder).Finish(receiving);
}

} // namespace check

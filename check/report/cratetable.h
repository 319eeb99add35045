// The crate table of a run with several modules of one crate. The START/SEC pair is the crate's
// own counter, so a mark change is the same event for every module: for every mark seen, which
// modules saw its change and which missed it, and whether modules at the same rate counted the
// same words since the same previous mark (within one word). The modules start one after another
// and stop one after another, so only the marks from the latest first change to the earliest
// last change are compared; a module that failed or stopped receiving before the end does not
// narrow that window, its silence counts as missed marks.
//
// The table is built as the run goes (CrateTableBuilder): each mark once, in the crate's order,
// with four bytes and a flag per module and eight bytes of its own, so that a long run keeps no
// more than that per mark.
#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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

// The compared marks, each made up when asked for.
class MarkList {
public:
    std::size_t size() const { return last_ - first_; }
    bool empty() const { return size() == 0; }
    CrateMark operator[](std::size_t i) const;
    // Mark i's parts, for going through a long run's marks without making each up.
    std::uint16_t StartAt(std::size_t i) const {
        return static_cast<std::uint16_t>(ref_start_ + keys_[first_ + i].Start);
    }
    std::uint16_t SecAt(std::size_t i) const {
        return static_cast<std::uint16_t>(ref_sec_ + keys_[first_ + i].Sec);
    }
    // The words module m counted for mark i, or nullopt when it missed it.
    std::optional<std::int32_t> WordsOf(std::size_t i, std::size_t m) const {
        const std::int32_t words = WordsAt(first_ + i, m);
        return words == Missed ? std::nullopt : std::optional(words);
    }
    bool CountsAgreeAt(std::size_t i) const { return agree_[i] != 0; }
    std::size_t Modules() const { return modules_; }
    CrateMark front() const { return (*this)[0]; }
    CrateMark back() const { return (*this)[size() - 1]; }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = CrateMark;
        using difference_type = std::ptrdiff_t;
        using pointer = const CrateMark*;
        using reference = CrateMark;

        CrateMark operator*() const { return (*list_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class MarkList;
        const_iterator(const MarkList& list, std::size_t index) : list_(&list), index_(index) {}
        const MarkList* list_;
        std::size_t index_;
    };
    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, size()); }

private:
    friend class CrateTableBuilder;
    // Where a mark lies on the crate's count of steps: both counters only ever step up, so
    // their sum, unwrapped past 65535, orders the marks; kept relative to the first mark seen.
    struct Key {
        std::int32_t Start = 0;
        std::int32_t Sec = 0;
        std::int64_t Order() const { return std::int64_t{Start} + Sec; }
        bool operator<(const Key& other) const {
            return Order() != other.Order() ? Order() < other.Order() : Start < other.Start;
        }
        bool operator==(const Key& other) const = default;
    };
    static constexpr std::int32_t Missed = INT32_MIN;

    std::int32_t WordsAt(std::size_t mark, std::size_t module) const {
        return words_[mark * modules_ + module];
    }
    bool ComparableAt(std::size_t mark, std::size_t module) const {
        return comparable_[mark * modules_ + module] != 0;
    }
    bool AgreeAt(std::size_t mark) const;

    std::size_t modules_ = 0;
    std::uint16_t ref_start_ = 0;
    std::uint16_t ref_sec_ = 0;
    std::vector<long double> rates_;
    std::deque<Key> keys_;
    std::deque<std::int32_t> words_;      // modules_ per mark; Missed where a module missed it
    std::deque<std::uint8_t> comparable_; // modules_ per mark
    std::vector<std::uint8_t> agree_;     // per compared mark, made when the table is finished
    std::size_t first_ = 0;               // the compared window, in marks
    std::size_t last_ = 0;
};

struct CrateTable {
    std::vector<std::int32_t> Slots;
    MarkList Marks;                   // the compared window, in the crate's order
    std::vector<std::int32_t> Missed; // per module
    std::int32_t Disagreements = 0;   // marks whose counts do not agree
    bool Pass = false;
    std::string Reason;
};

class CrateTableBuilder {
public:
    CrateTableBuilder(std::vector<std::int32_t> slots, std::vector<long double> rates);

    // Module `module`'s next change, in its order: the marks it changed to and its count.
    void Add(std::size_t module, std::uint16_t start, std::uint16_t sec, std::int32_t words);
    // `receivingAtEnd`: per module, whether it delivered until the end of the run.
    CrateTable Finish(const std::vector<bool>& receivingAtEnd) &&;

private:
    struct Module {
        bool Seen = false;
        MarkList::Key First;
        MarkList::Key Last;
        std::uint16_t Start = 0;
        std::uint16_t Sec = 0;
        std::size_t At = 0; // the index of its last change's mark
    };
    std::size_t Place(const MarkList::Key& key, std::size_t from);

    std::vector<std::int32_t> slots_;
    MarkList marks_;
    std::vector<Module> modules_;
    bool referenced_ = false;
};

// A whole run's changes at once, each module's in its order: for tests and small callers.
struct ModuleChanges {
    std::int32_t Slot = 0;
    long double RateHz = 0;
    bool ReceivingAtEnd = true;
    struct Change {
        std::uint16_t Start = 0;
        std::uint16_t Sec = 0;
        std::int32_t Words = 0;
    };
    std::vector<Change> Changes;
};
CrateTable BuildCrateTable(const std::vector<ModuleChanges>& modules);

} // namespace check

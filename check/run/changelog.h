// One module's mark changes as a fixed run keeps them until its summary, its documents and its
// plot are written: the count of each, four bytes in blocks, so that a run of a week grows by
// bytes per mark and never copies what it holds. Where each change lies in the run (its words
// since the first) and whether it was counted follow from the counts as the run made them; a
// change that breaks that pattern keeps its own figures beside (none in a run of the check: a
// count that reached the counter's top would be one). The marks themselves go to the crate
// table as they come (cratetable.h) and are not kept here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <vector>

namespace check {

struct ChangeRecord;

// A change as the log gives it back.
struct LoggedChange {
    std::int32_t Words = 0;    // words since the previous change, the changing word included
    bool Counted = false;      // false for the changes left out at the start
    std::int64_t RunWords = 0; // words of the run up to and including the changing word
};

class ChangeLog {
public:
    void push_back(const ChangeRecord& change);
    std::size_t size() const { return words_.size(); }
    bool empty() const { return words_.empty(); }
    LoggedChange back() const { return last_; }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = LoggedChange;
        using difference_type = std::ptrdiff_t;
        using pointer = const LoggedChange*;
        using reference = const LoggedChange&;

        const LoggedChange& operator*() const { return current_; }
        const LoggedChange* operator->() const { return &current_; }
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class ChangeLog;
        const_iterator(const ChangeLog& log, std::size_t index);
        void Load();

        const ChangeLog* log_;
        std::size_t index_;
        std::size_t next_exception_ = 0;
        std::int64_t run_words_ = 0; // of the change before
        LoggedChange current_;
    };
    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, words_.size()); }

private:
    struct Exception {
        std::size_t Index = 0;
        LoggedChange Change;
    };
    // What the pattern gives for the change at `index` after `runWords`.
    LoggedChange Predicted(std::size_t index, std::int32_t words, std::int64_t runWords) const;

    std::deque<std::int32_t> words_;
    std::size_t first_counted_ = SIZE_MAX;
    std::vector<Exception> exceptions_; // by index
    LoggedChange last_;
};

} // namespace check

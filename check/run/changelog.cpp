/*
 * Stores a run's changes as word counts and rebuilds the rest by prediction: a running sum for the
 * position, and counted from the first counted index on. push_back and the iterator share
 * Predicted, so only a change that differs from it needs an exception entry.
 */
#include "run/changelog.h"

#include "run/run.h"

namespace check {

LoggedChange ChangeLog::Predicted(std::size_t index, std::int32_t words,
                                  std::int64_t runWords) const {
    return LoggedChange{words, index >= first_counted_, runWords + words};
}

void ChangeLog::push_back(const ChangeRecord& change) {
    const std::size_t index = words_.size();
    if (change.Counted && first_counted_ == SIZE_MAX) {
        first_counted_ = index;
    }
    const LoggedChange expected = Predicted(index, change.Words, empty() ? 0 : last_.RunWords);
    const LoggedChange actual{change.Words, change.Counted, change.RunWords};
    // With 100 run words so far, a change of 200 predicts 300; if it reports 350 it becomes an
    // exception, and the next prediction starts from 350.
    if (expected.Counted != actual.Counted || expected.RunWords != actual.RunWords) {
        exceptions_.push_back({index, actual});
    }
    words_.push_back(change.Words);
    last_ = actual;
}

ChangeLog::const_iterator::const_iterator(const ChangeLog& log, std::size_t index)
    : log_(&log), index_(index) {
    Load();
}

void ChangeLog::const_iterator::Load() {
    if (index_ >= log_->words_.size()) {
        return;
    }
    const auto& exceptions = log_->exceptions_;
    // Exceptions are appended in index order, so one forward cursor finds them.
    if (next_exception_ < exceptions.size() && exceptions[next_exception_].Index == index_) {
        current_ = exceptions[next_exception_++].Change;
    } else {
        current_ = log_->Predicted(index_, log_->words_[index_], run_words_);
    }
}

ChangeLog::const_iterator& ChangeLog::const_iterator::operator++() {
    run_words_ = current_.RunWords;
    ++index_;
    Load();
    return *this;
}

} // namespace check

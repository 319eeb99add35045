// The words between changes of the time-mark word, block by block as LTR_Recv hands them out:
// what the tests compare with the exact count a steady mark gives.
#pragma once

#include <cstdint>
#include <vector>

class MarkPeriods {
public:
    void Add(const std::uint32_t* marks, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            ++counter_;
            if (have_last_ && marks[i] != last_) {
                periods_.push_back(counter_);
                counter_ = 0;
            }
            have_last_ = true;
            last_ = marks[i];
        }
    }
    // One entry per change; the first ends a period that began with the start, not at a mark.
    const std::vector<std::int64_t>& Periods() const { return periods_; }
    std::size_t Count() const { return periods_.size(); }

private:
    std::vector<std::int64_t> periods_;
    std::int64_t counter_ = 0;
    bool have_last_ = false;
    std::uint32_t last_ = 0;
};

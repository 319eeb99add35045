/*
 * Builds the histogram's ascending bounds, either computed around an expected count or parsed from
 * the user's list. Both ways yield strictly ascending values without duplicates.
 */
#include "watch/buckets.h"

#include <algorithm>
#include <limits>

namespace check {

std::vector<double> ExpectedBuckets(std::int32_t expected, std::int32_t tolerance) {
    // Expected 10 with tolerance 2 gives offsets 0, 1, 2, 4, 8, 16 and so the bounds 1, 5, 7, 8,
    // 9, 10, 11, 12, 14, 18, 26.
    std::vector<std::int64_t> offsets{0, 1, tolerance};
    // The widening steps start past the band and stop once a missing mark (twice the expected
    // count) is covered, which bounds the series whatever the numbers.
    for (std::int64_t step = std::max<std::int64_t>(tolerance, 1) * 2;; step *= 2) {
        offsets.push_back(step);
        if (step >= std::max<std::int64_t>(expected, 1)) {
            break;
        }
    }
    std::vector<std::int64_t> bounds;
    for (const std::int64_t o : offsets) {
        // A lower bound below zero is left out, as a count cannot be negative.
        if (expected - o - 1 >= 0) {
            bounds.push_back(expected - o - 1);
        }
        bounds.push_back(expected + o);
    }
    std::sort(bounds.begin(), bounds.end());
    // A tolerance of 0 or 1 repeats an offset, and with it its bounds.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    return {bounds.begin(), bounds.end()};
}

OptionValue<std::vector<double>> ParseBuckets(const std::string& text) {
    std::vector<double> bounds;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        const std::string item =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const auto value =
            WholeNumber("--buckets", item, 0, std::numeric_limits<std::int32_t>::max());
        if (!value.Value) {
            return {std::nullopt, value.Error};
        }
        // Equal neighbours are refused too, so "5,5" fails like "6,5".
        if (!bounds.empty() && *value.Value <= bounds.back()) {
            return {std::nullopt, "--buckets must ascend: " + item + " follows " +
                                      std::to_string(static_cast<std::int64_t>(bounds.back()))};
        }
        bounds.push_back(*value.Value);
        // Checked after each addition, so a long list ends at the first bound too many.
        if (bounds.size() > MaxBuckets) {
            return {std::nullopt,
                    "--buckets takes at most " + std::to_string(MaxBuckets) + " bounds"};
        }
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    return {std::move(bounds), {}};
}

} // namespace check

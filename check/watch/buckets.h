// The histogram's upper bounds (in words) for the metrics. With an expected count they single out
// the exact value, ±1 and the tolerance band, then widen by doubling up to twice the expected
// count, where a missing mark lands; else they are the ones given, or there is no histogram.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/optionvalues.h"

namespace check {

// Ascending. Counts are whole words, so the bucket (E-1, E] holds exactly E and (E-T-1, E+T]
// the band E±T.
std::vector<double> ExpectedBuckets(std::int32_t expected, std::int32_t tolerance);

// "--buckets 3000,3125,3250": ascending whole numbers, at most MaxBuckets of them.
inline constexpr std::size_t MaxBuckets = 64;
OptionValue<std::vector<double>> ParseBuckets(const std::string& text);

} // namespace check

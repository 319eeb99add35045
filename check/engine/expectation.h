// --expect and --tolerance: the band of words between mark changes a module should keep, which
// the fixed run's verdict and the watch's outside counts judge against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/options.h"

namespace check {

struct Expectation {
    std::int32_t Words = 0;
    std::int32_t Tolerance = 0;
    bool Holds(std::int32_t words) const;
    std::string Text() const; // "3125±0"
};

// nullopt without --expect.
std::optional<Expectation> ExpectationOf(const Options& options);

} // namespace check

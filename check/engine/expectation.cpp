/*
 * Tests counts of words against an expected count and its tolerance.
 */
#include "engine/expectation.h"

namespace check {

bool Expectation::Holds(std::int32_t words) const {
    // The difference of two 32-bit counts may not fit 32 bits; both edges belong to the band.
    const std::int64_t distance = std::int64_t{words} - Words;
    return (distance < 0 ? -distance : distance) <= Tolerance;
}

std::string Expectation::Text() const {
    return std::to_string(Words) + "\u00B1" + std::to_string(Tolerance);
}

std::optional<Expectation> ExpectationOf(const Options& options) {
    if (!options.Expect) {
        return std::nullopt;
    }
    return Expectation{*options.Expect, options.Tolerance};
}

} // namespace check

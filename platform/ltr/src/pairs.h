// The receive path's one copy: (data word, mark word) pairs of a Data payload, little-endian on
// the wire, split into the caller's two arrays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ltr {

// Copies n pairs from `pairs` into data[0, n) and, when marks is not null, marks[0, n).
void split_pairs(const std::byte* pairs, std::size_t n, std::uint32_t* data, std::uint32_t* marks);

} // namespace ltr

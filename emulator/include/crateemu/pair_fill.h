// Stores one 8-byte (word, mark) pair n times from `at` on (n >= 8; the pairs are unaligned).
#pragma once

#include <cstddef>
#include <cstdint>

namespace crateemu {

void fill_pairs_long(std::byte* at, std::uint64_t n, std::uint64_t both);

} // namespace crateemu

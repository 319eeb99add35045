#include "pairs.h"

#include <bit>
#include <cstring>

#include "wire/messages.h"

namespace ltr {
namespace {

// On a little-endian host a pair is one 64-bit load (the fixed-size memcpy is a plain load)
// with the data word in its low half. The arrays never overlap the frame buffer nor, here, each
// other, and saying so lets the compiler vectorise the loops.
void split_le(const std::byte* __restrict pairs, std::size_t n, std::uint32_t* __restrict data,
              std::uint32_t* __restrict marks) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t v;
        std::memcpy(&v, pairs + i * wire::kDataWordSize, sizeof v);
        data[i] = static_cast<std::uint32_t>(v);
        marks[i] = static_cast<std::uint32_t>(v >> 32);
    }
}

void words_le(const std::byte* __restrict pairs, std::size_t n, std::uint32_t* __restrict data) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t v;
        std::memcpy(&v, pairs + i * wire::kDataWordSize, sizeof v);
        data[i] = static_cast<std::uint32_t>(v);
    }
}

std::uint32_t load_le32(const std::byte* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap32(v);
    }
    return v;
}

bool disjoint(const std::uint32_t* a, const std::uint32_t* b, std::size_t n) {
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return x + n * sizeof *a <= y || y + n * sizeof *b <= x;
}

} // namespace

void split_pairs(const std::byte* pairs, std::size_t n, std::uint32_t* data, std::uint32_t* marks) {
    if constexpr (std::endian::native == std::endian::little) {
        if (marks == nullptr) {
            words_le(pairs, n, data);
            return;
        }
        if (disjoint(data, marks, n)) {
            split_le(pairs, n, data, marks);
            return;
        }
    }
    // Arrays that overlap each other (the caller's mistake, not ours to punish with undefined
    // behaviour) and big-endian hosts: one pair at a time, word before mark.
    for (std::size_t i = 0; i < n; ++i, pairs += wire::kDataWordSize) {
        data[i] = load_le32(pairs);
        if (marks != nullptr) {
            marks[i] = load_le32(pairs + 4);
        }
    }
}

} // namespace ltr

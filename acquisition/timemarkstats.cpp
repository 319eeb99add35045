#include "timemarkstats.h"

namespace {
// Marks change a few times a second among hundreds of thousands of words, so the scan runs over
// whole chunks with a branch-free reduction the compiler turns into vector code, and only the
// chunk that holds a change is looked at word by word. The first few words are looked at one by
// one too, so that marks changing at every word cost no chunk scan each.
constexpr std::int32_t Chunk = 64;
constexpr std::int32_t Lead = 8;
} // namespace

std::int32_t FindMarkChange(const std::uint32_t* marks, std::int32_t from, std::int32_t count,
                            std::uint32_t last) {
    std::int32_t at = from;
    for (const std::int32_t lead_end = count - at > Lead ? at + Lead : count; at < lead_end; ++at) {
        if (marks[at] != last) {
            return at;
        }
    }
    while (count - at >= Chunk) {
        std::uint32_t differs = 0;
        for (std::int32_t i = 0; i < Chunk; ++i) {
            differs |= marks[at + i] ^ last;
        }
        if (differs != 0) {
            break;
        }
        at += Chunk;
    }
    for (; at < count; ++at) {
        if (marks[at] != last) {
            return at;
        }
    }
    return count;
}

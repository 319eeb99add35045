// The list follows the lines segment by segment, in the arithmetic PositionWords uses, so that
// a word that lies clearly between two edges (more than kEdgeMargin from any) has the code the
// list gives: the line decides it. A segment's start has an entry where the code changes there
// or a word near it is to be looked at, and every kStartEvery segments in any case, so that a
// phase difference to an edge ahead or just behind fits a signed 64-bit number.
#include "crateemu/sine_edges.h"

#include <algorithm>
#include <cmath>

#include "crateemu/waveform.h"
#include "model/line_codes.h"

namespace crateemu {
namespace {

constexpr std::uint64_t kSegment = std::uint64_t{1} << (64 - kSineTableBits);
constexpr std::uint64_t kLastInSegment = kSegment - 1;

// A zone of kEdgeMargin / |slope| phase units either side holds every word within kEdgeMargin
// of an edge; a little more for the rounding of the edge's own phase. In units of the list's.
std::uint32_t zone_of(double slope) {
    const double zone = kEdgeMargin / std::fabs(slope) + 4.0;
    const std::uint64_t phase =
        zone < static_cast<double>(kSegment) ? static_cast<std::uint64_t>(zone) : kSegment;
    return static_cast<std::uint32_t>((phase >> SineEdges::kZoneShift) + 1);
}

constexpr std::uint32_t kWholeSegment =
    static_cast<std::uint32_t>(kSegment >> SineEdges::kZoneShift);
// A segment's start has an entry at least this often, so that an edge lies less than 2^58 of
// phase after the one before.
constexpr std::uint64_t kStartEvery = 64;

} // namespace

std::shared_ptr<const SineEdges> SineEdges::make(const Signal& signal) {
    auto list = std::make_shared<SineEdges>();
    std::vector<Edge>& edges = list->edges_;
    std::int32_t code = 0;
    bool end_near = false; // the last segment's line ends within kEdgeMargin of an edge
    std::uint32_t end_zone = 0;
    for (std::uint64_t s = 0; s + 1 < kSineTable.size(); ++s) {
        const std::uint64_t start = s * kSegment;
        const double low = kSineTable[s];
        const double at0 =
            (signal.offset + signal.amplitude * low) * signal.scale - signal.calibration_offset;
        const double slope =
            signal.amplitude * (kSineTable[s + 1] - low) * signal.scale * 0x1.0p-52;
        const double first = at0;
        const double last = at0 + slope * static_cast<double>(kLastInSegment);
        // A flat line near a half-way point leaves its whole segment to be looked at.
        const std::uint32_t zone = slope == 0.0 ? kWholeSegment : zone_of(slope);
        const LineCode at_start = line_code(first);
        std::uint32_t start_zone = at_start.near ? zone : 0;
        if (end_near) {
            start_zone = std::max(start_zone, end_zone);
        }
        if (s % kStartEvery == 0 || start_zone != 0 || at_start.code != code) {
            edges.push_back({start, start_zone, at_start.code});
        }
        code = at_start.code;
        if (slope > 0.0) {
            for (; code < 32767 && code + 0.5 < last; ++code) {
                const double x = (code + 0.5 - at0) / slope;
                edges.push_back(
                    {start + std::min(kLastInSegment, static_cast<std::uint64_t>(std::max(0.0, x))),
                     zone, code + 1});
            }
        } else if (slope < 0.0) {
            for (; code > -32768 && code - 0.5 > last; --code) {
                const double x = (code - 0.5 - at0) / slope;
                edges.push_back(
                    {start + std::min(kLastInSegment, static_cast<std::uint64_t>(std::max(0.0, x))),
                     zone, code - 1});
            }
        }
        end_near = line_code(last).near;
        end_zone = zone;
        if (edges.size() > kMaxEdges) {
            return nullptr;
        }
    }
    return list;
}

std::size_t SineEdges::after(std::uint64_t phase) const {
    return static_cast<std::size_t>(
        std::upper_bound(edges_.begin(), edges_.end(), phase,
                         [](std::uint64_t p, const Edge& e) { return p < e.phase; }) -
        edges_.begin());
}

std::shared_ptr<const SineEdges> SineEdgesCache::get(const SineEdges::Signal& signal) {
    auto& slot = lists_[signal];
    if (auto list = slot.lock()) {
        return list;
    }
    // Lists no position uses any more go when a new one is made.
    for (auto it = lists_.begin(); it != lists_.end();) {
        it = it->second.expired() && &it->second != &slot ? lists_.erase(it) : std::next(it);
    }
    auto list = SineEdges::make(signal);
    slot = list;
    return list;
}

} // namespace crateemu

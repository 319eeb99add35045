// Where the code of one sine, through one calibration, changes over a cycle of phase, as the
// line of each table segment puts it (the line PositionWords decides codes with): one list for
// every position that samples the same signal through the same calibration, whatever its rate
// or start. A position then finds the word at which its code changes with one division, not by
// following the line segment by segment; a word that lies near an edge is still looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace crateemu {

class SineEdges {
public:
    // The line of segment s: y(x) = (offset + amplitude x table[s]) x scale - calibration
    // offset + amplitude x (table[s + 1] - table[s]) x scale x 2^-52 x x, in codes.
    struct Signal {
        double amplitude;
        double offset;
        double scale; // codes per volt
        double calibration_offset;
        auto tie() const { return std::tie(amplitude, offset, scale, calibration_offset); }
        bool operator<(const Signal& o) const { return tie() < o.tie(); }
    };
    struct Edge {
        std::uint64_t phase; // from this phase on the code is `code`, up to the next edge
        std::uint32_t zone;  // a word closer to `phase` than zone << kZoneShift is looked at
        std::int32_t code;
    };
    // Zones are kept in units of 2^21 of phase (a millionth of a word at the steps a list is
    // used for; a whole segment, 2^52, is 2^31 of them), rounded up: sixteen bytes an edge.
    static constexpr int kZoneShift = 21;
    // A signal whose cycle holds more edges than this is left to the segment-by-segment way.
    static constexpr std::size_t kMaxEdges = 1 << 16;

    // Null when the signal has too many edges for a list.
    static std::shared_ptr<const SineEdges> make(const Signal& signal);

    const std::vector<Edge>& edges() const { return edges_; }
    // The index of the first edge past `phase`, edges().size() when there is none in the cycle
    // (the first edge, at phase 0, comes next).
    std::size_t after(std::uint64_t phase) const;

private:
    std::vector<Edge> edges_;
};

// The lists of one server, each made once while a position uses it. Server thread only.
class SineEdgesCache {
public:
    std::shared_ptr<const SineEdges> get(const SineEdges::Signal& signal);

private:
    std::map<SineEdges::Signal, std::weak_ptr<const SineEdges>> lists_;
};

} // namespace crateemu

// Any bytes as one control line: the parser must not crash or read outside the line, a reply
// must stay one line the peer can read (no line end, no control character, bounded), and a
// command must carry only values inside the ranges the server acts on.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "control_line.h"

namespace {

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool decimal_in(double v, double lo, double hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

void check_reply(const std::string& reply, std::size_t line_size) {
    require(reply.rfind("error: ", 0) == 0);
    // Words of the line come back in the reply (an unknown command or crate), never more than
    // the line and a sentence about it.
    require(reply.size() <= line_size + 256);
    for (const char ch : reply) {
        const auto c = static_cast<unsigned char>(ch);
        require(c >= 0x20 && c != 0x7F);
    }
}

void check_command(const crateemu::ControlCommand& c) {
    using crateemu::ControlVerb;
    require(c.target.slot <= crateemu::kSlots);
    if (!c.late_error.empty()) {
        check_reply(c.late_error, crateemu::kMaxControlLine);
        return;
    }
    switch (c.verb) {
    case ControlVerb::DropPulses:
        require(!c.target.crate.empty());
        require(c.pulses >= 1 && c.pulses <= crateemu::kMaxPulsesWithheld);
        break;
    case ControlVerb::SyncInput:
        require(!c.target.crate.empty());
        require(!c.sync.period_s || decimal_in(*c.sync.period_s, 0.001, 3600.0));
        require(!c.sync.duty || decimal_in(*c.sync.duty, 0.0, 1.0));
        require(!c.sync.jitter_s || decimal_in(*c.sync.jitter_s, 0.0, 3600.0));
        require(!c.sync.drop_every || *c.sync.drop_every <= 1000000);
        break;
    case ControlVerb::Stall:
        require(!c.target.crate.empty() && c.target.slot >= 1);
        require(decimal_in(c.seconds, 0.0, crateemu::kMaxStallSeconds));
        break;
    case ControlVerb::Corrupt:
        require(!c.target.crate.empty() && c.target.slot >= 1);
        break;
    case ControlVerb::DropConnections:
        require(c.target.slot == 0 || !c.target.crate.empty());
        break;
    case ControlVerb::Refuse:
        require(decimal_in(c.seconds, 0.0, crateemu::kMaxRefusalSeconds));
        break;
    case ControlVerb::Status:
    case ControlVerb::Help:
    case ControlVerb::Restart:
        require(c.target.crate.empty());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The session hands the parser at most kMaxControlLine bytes without the line end.
    if (size > crateemu::kMaxControlLine) {
        return -1;
    }
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto parsed = crateemu::parse_control_line(line);
    if (const auto* reply = std::get_if<std::string>(&parsed)) {
        check_reply(*reply, size);
    } else {
        check_command(std::get<crateemu::ControlCommand>(parsed));
    }
    return 0;
}

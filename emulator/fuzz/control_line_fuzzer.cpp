// Any bytes as one control line: the parser must not crash or read outside the line, a reply
// must stay one line the peer can read (no line end, no control character, bounded), a command
// must carry only values inside the ranges the server acts on, and how the words are spaced
// (spaces, tabs, how many) must not change what the line means.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "server/control_line.h"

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
        check_reply(c.late_error, crateemu::kMaxControlLine * 4);
        return;
    }
    const auto clock_in_range = [](const crateemu::ClockChange& k) {
        return (!k.ppm || decimal_in(*k.ppm, -1000.0, 1000.0)) &&
               (!k.drift || decimal_in(*k.drift, -100.0, 100.0));
    };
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
        require(clock_in_range(c.sync.clock));
        break;
    case ControlVerb::Clock:
        require(!c.target.crate.empty() && c.target.slot >= 1);
        require(c.clock.any() && clock_in_range(c.clock));
        break;
    case ControlVerb::CrateClock:
        require(!c.target.crate.empty() && c.target.slot == 0);
        require(c.clock.any() && clock_in_range(c.clock));
        break;
    case ControlVerb::LoseWords:
        require(!c.target.crate.empty() && c.target.slot >= 1);
        require(c.words >= 1 && c.words <= crateemu::kMaxWordsLost);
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

bool same(const crateemu::ControlCommand& a, const crateemu::ControlCommand& b) {
    const auto same_decimal = [](const std::optional<double>& x, const std::optional<double>& y) {
        return x.has_value() == y.has_value() && (!x || *x == *y);
    };
    return a.verb == b.verb && a.target.crate == b.target.crate && a.target.slot == b.target.slot &&
           a.pulses == b.pulses && a.seconds == b.seconds &&
           same_decimal(a.sync.period_s, b.sync.period_s) &&
           same_decimal(a.sync.duty, b.sync.duty) &&
           same_decimal(a.sync.jitter_s, b.sync.jitter_s) &&
           a.sync.drop_every == b.sync.drop_every &&
           same_decimal(a.sync.clock.ppm, b.sync.clock.ppm) &&
           same_decimal(a.sync.clock.drift, b.sync.clock.drift) &&
           same_decimal(a.clock.ppm, b.clock.ppm) && same_decimal(a.clock.drift, b.clock.drift) &&
           a.words == b.words && a.late_error == b.late_error;
}

// The words of `line` parted by single spaces.
std::string respaced(std::string_view line) {
    std::string out;
    bool gap = true;
    for (const char c : line) {
        if (c == ' ' || c == '\t') {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) {
            out += ' ';
        }
        gap = false;
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto parsed = crateemu::parse_control_line(line);
    if (const auto* reply = std::get_if<std::string>(&parsed)) {
        check_reply(*reply, size);
        if (reply->find("control characters") != std::string::npos) {
            return 0; // respacing would not remove them
        }
    } else {
        check_command(std::get<crateemu::ControlCommand>(parsed));
    }
    const auto again = crateemu::parse_control_line(respaced(line));
    require(parsed.index() == again.index());
    if (const auto* reply = std::get_if<std::string>(&parsed)) {
        require(*reply == std::get<std::string>(again));
    } else {
        require(same(std::get<crateemu::ControlCommand>(parsed),
                     std::get<crateemu::ControlCommand>(again)));
    }
    return 0;
}

// One line of the control port turned into a command, without touching the server: no crate is
// looked up and nothing changes, so every byte sequence can be tried against it in isolation.
// Numbers are range-checked here; what needs the running server (which crates exist, what a
// crate's sync input is now) is checked where the command is carried out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "crateemu/server.h"

namespace crateemu {

enum class ControlVerb {
    Status,
    Help,
    DropPulses,
    SyncInput,
    Stall,
    Corrupt,
    DropConnections,
    Refuse,
    Restart,
    Clock,
    CrateClock,
    LoseWords,
};

// The ppm= and drift= keys of clock, crate-clock and sync-input; what is not given stays.
struct ClockChange {
    std::optional<double> ppm;
    std::optional<double> drift; // ppm per hour
    bool any() const { return ppm || drift; }
};

// The keys given to sync-input; the others keep the crate's current values.
struct SyncInputChange {
    std::optional<double> period_s;
    std::optional<double> duty;
    std::optional<double> jitter_s;
    std::optional<std::uint32_t> drop_every;
    ClockChange clock;
};

struct ControlCommand {
    ControlVerb verb = ControlVerb::Status;
    // The crate as named (empty when none is), and the slot (0 when none is): drop-pulses and
    // sync-input name only a crate.
    FaultTarget target;
    std::uint32_t pulses = 0; // drop-pulses: 1..kMaxPulsesWithheld
    double seconds = 0.0;     // stall: 0..kMaxStallSeconds; refuse: 0..kMaxRefusalSeconds
    SyncInputChange sync;
    ClockChange clock;       // clock, crate-clock
    std::uint64_t words = 0; // lose-words: 1..kMaxWordsLost
    // Wrong arguments behind the crate, replied only once the crate is known to exist (or the
    // target to be sound): a line naming an unknown crate is told about the crate first.
    std::string late_error;
};

inline constexpr std::size_t kMaxControlLine = 1024;
inline constexpr std::uint32_t kMaxPulsesWithheld = 1000000;
inline constexpr double kMaxStallSeconds = 3600.0;
inline constexpr double kMaxRefusalSeconds = 1.0e7;
inline constexpr const char* kControlCommands =
    "status help drop-pulses sync-input stall corrupt drop-connections refuse restart clock "
    "crate-clock lose-words";

// The command of `line` (without its line end), or the reply "error: ..." when the line is no
// command. A reply never holds a line end or another control character.
std::variant<ControlCommand, std::string> parse_control_line(std::string_view line);

std::string control_error(const std::string& why);

} // namespace crateemu

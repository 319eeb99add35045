// What an emulated crate system consists of: the crates, what sits in their slots, their
// external sync input, the signals on the LTR11 inputs, calibrations, planned faults and timed
// events. Loaded from JSON; every key is checked, so a typo is refused rather than ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wire/messages.h"

namespace crateemu {

inline constexpr std::size_t kSlots = 16;
inline constexpr std::size_t kInputs = 32;
inline constexpr std::size_t kMaxCrates = 16;
inline constexpr std::size_t kMaxSerialLength = 16;
// A scenario file larger than this is refused before it is read.
inline constexpr std::size_t kMaxScenarioBytes = std::size_t{1} << 30;

struct Waveform {
    enum class Kind { Dc, Sine, Square, Ramp };
    Kind kind = Kind::Sine;
    double amplitude = 1.0;    // volts, peak
    double frequency_hz = 1.0; // ignored for Dc
    double offset = 0.0;       // volts
};

// The default signal of input `input` (0..31): every input differs, so a channel table mix-up
// shows on screen.
Waveform default_waveform(unsigned input);

// An oscillator's frequency error against the crate's true time base and how it changes, both
// in whole thousandths of a ppm (see oscillator.h for what they do).
inline constexpr std::int64_t kMilliPpmPerPpm = 1000;
inline constexpr std::int64_t kMaxClockMilliPpm = 1000 * kMilliPpmPerPpm;       // +-1000 ppm
inline constexpr std::int64_t kMaxDriftMilliPpmPerHour = 100 * kMilliPpmPerPpm; // +-100 ppm/h
struct ClockError {
    std::int64_t milli_ppm = 0;          // positive: the oscillator runs fast
    std::int64_t milli_ppm_per_hour = 0; // drift: how the error changes with crate time
    bool ideal() const { return milli_ppm == 0 && milli_ppm_per_hour == 0; }
    friend bool operator==(const ClockError&, const ClockError&) = default;
};
// Thousandths of a ppm, rounded to the nearest; ppm (or ppm per hour) within the range above.
std::int64_t to_milli_ppm(double ppm);

// The external sync input: a pulse every period, high for duty x period, each pulse shifted by
// a deterministic jitter in [-jitter_s, +jitter_s]; every drop_every-th pulse is missing.
struct SyncInput {
    double period_s = 1.0;
    double duty = 0.5;
    double jitter_s = 0.0;
    std::uint32_t drop_every = 0; // 0: none missing
    std::uint64_t seed = 1;       // of the jitter
    ClockError clock;             // of the pulses' source
};

// Why `input` cannot be, naming the key at fault in `key`; empty when it is sound.
std::string sync_input_problem(const SyncInput& input, std::string& key);

struct CrateFaults {
    bool open_fails = false;
    bool module_list_fails = false;
};

struct CrateDefinition {
    std::string serial;
    std::array<std::uint16_t, kSlots> slots{}; // module identifier per slot 1..16 (index 0..15)
    std::optional<SyncInput> sync_input;       // none: the input stays low
    CrateFaults faults;
    std::array<Waveform, kInputs> inputs{}; // signal per input number (channel byte bits 0-4)
    std::array<wire::Calibration, wire::kRangeCount> calibration{}; // of every LTR11 here
    std::array<ClockError, kSlots> module_clocks{}; // ADC clock of the LTR11 per slot
    ClockError crate_clock;                         // times INT. START and INT. SEC
};

// Calibration an LTR11 reports when the scenario names none: far enough from ideal that a
// client which forgets to apply it shows visibly wrong values.
std::array<wire::Calibration, wire::kRangeCount> default_calibration();

enum class EventAction {
    DropDataConnections,
    RefuseNewConnections,
    StallData,
    CorruptOneWord,
    Restart,
    LoseWords,
};

// The most conversions one lose_words (or lose-words) takes from a module.
inline constexpr std::uint64_t kMaxWordsLost = 100000000;

struct Event {
    double at_s = 0.0;
    EventAction action = EventAction::DropDataConnections;
    // RefuseNewConnections: how long (0 = until restart or for good); StallData: how long.
    double duration_s = 0.0;
    // DropDataConnections, StallData, CorruptOneWord: a crate's serial (empty: every crate)
    // and a slot of it holding an LTR11 (0: every slot); LoseWords: always both.
    std::string crate;
    unsigned slot = 0;
    std::uint64_t words = 0; // LoseWords: conversions the module loses, 1..kMaxWordsLost
};

struct Scenario {
    std::string source; // file name or "built-in", for messages
    std::vector<CrateDefinition> crates;
    std::vector<Event> events; // ordered by at_s
};

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Messages read "SOURCE: KEY: what is wrong", e.g.
//   bad.json: crates[0].slots."17": slot must be 1..16
Scenario parse_scenario(std::string_view json_text, const std::string& source_name);
Scenario load_scenario(const std::string& path);
Scenario default_scenario();

// The text of emulator/scenarios/default.json, embedded at build time.
std::string_view default_scenario_text();

} // namespace crateemu

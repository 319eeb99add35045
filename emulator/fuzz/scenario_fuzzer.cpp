// Any bytes as a scenario file: the parser either refuses them with a ScenarioError that names
// the file, or returns a scenario that holds what the server relies on without checking again.
// Any other exception escapes and is a finding, as is a crash, a leak or a wrong scenario.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "crateemu/scenario.h"

namespace {

using namespace crateemu;

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void check(const Scenario& s) {
    require(s.crates.size() <= kMaxCrates);
    for (std::size_t i = 0; i < s.crates.size(); ++i) {
        const CrateDefinition& c = s.crates[i];
        require(!c.serial.empty() && c.serial.size() <= kMaxSerialLength);
        require(std::all_of(c.serial.begin(), c.serial.end(), [](char ch) {
            return static_cast<unsigned char>(ch) >= 0x21 && static_cast<unsigned char>(ch) <= 0x7E;
        }));
        for (std::size_t j = 0; j < i; ++j) {
            require(s.crates[j].serial != c.serial);
        }
        if (c.sync_input) {
            std::string key;
            require(sync_input_problem(*c.sync_input, key).empty());
        }
        for (const Waveform& w : c.inputs) {
            require(w.amplitude >= 0.0 && w.amplitude <= 100.0);
            require(w.frequency_hz >= 0.0 && w.frequency_hz <= 1.0e6);
            require(w.offset >= -100.0 && w.offset <= 100.0);
        }
        for (const auto& cal : c.calibration) {
            require(cal.gain >= 0.5 && cal.gain <= 2.0);
            require(cal.offset >= -1000.0 && cal.offset <= 1000.0);
        }
    }
    for (std::size_t i = 0; i < s.events.size(); ++i) {
        const Event& e = s.events[i];
        require(e.at_s >= 0.0 && e.at_s <= 1.0e7);
        require(i == 0 || s.events[i - 1].at_s <= e.at_s);
        require(e.duration_s >= 0.0 && e.duration_s <= 1.0e7);
        if (!e.crate.empty()) {
            require(std::any_of(s.crates.begin(), s.crates.end(),
                                [&](const CrateDefinition& c) { return c.serial == e.crate; }));
        }
        require(e.slot <= kSlots && (e.slot == 0 || !e.crate.empty()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Scenario s;
    try {
        s = parse_scenario(text, "fuzz.json");
    } catch (const ScenarioError& e) {
        require(std::string_view(e.what()).rfind("fuzz.json: ", 0) == 0);
        return 0;
    }
    check(s);
    return 0;
}

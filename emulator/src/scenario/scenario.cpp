/*
 * Turns the JSON text of a scenario into a checked Scenario: crates with their modules, inputs,
 * calibration and clocks, and a list of timed events. The document is read first, then a Parser
 * walks it from the top, handing down the path of each value so that a failure names its place.
 * The first failure throws ScenarioError, so a caller gets a whole scenario or none. Optional
 * values that are absent keep their defaults. Order matters: crates are read before events, and a
 * crate's slots before its module clocks, because the later ones are checked against the earlier.
 */
#include "crateemu/scenario.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "ltrapidefine.h"
#include "platform/platform.h"
#include "scenario/scenario_document.h"
#include "scenario/scenario_path.h"

namespace crateemu {
namespace {

using json = nlohmann::json;

using Path = ScenarioPath;

// Holds nothing but the source name for messages. Its methods are const and pass results by return
// value or through the crate or event being filled, so a parse leaves no state behind.
class Parser {
public:
    explicit Parser(std::string source) : source_(std::move(source)) {}

    // Does not return, so code after a failed check may rely on the check. The message reads
    // source, place, reason.
    [[noreturn]] void fail(const Path& at, const std::string& what) const {
        throw ScenarioError(source_ + ": " + at.where() + ": " + what);
    }

    // Gives the value back, so that a member can be checked and bound in one expression.
    const json& object(const json& v, const Path& at) const {
        if (!v.is_object()) {
            fail(at, "must be an object");
        }
        return v;
    }

    // Without this a misspelt optional key would go unnoticed and its default would be used. `v`
    // must already be known to be an object, since key() has no meaning for other values.
    void only_keys(const json& v, const Path& at,
                   std::initializer_list<const char*> allowed) const {
        for (auto it = v.begin(); it != v.end(); ++it) {
            const bool known = std::any_of(allowed.begin(), allowed.end(),
                                           [&](const char* k) { return it.key() == k; });
            if (!known) {
                fail(at.key(it.key()), "unknown key");
            }
        }
    }

    double number(const json& v, const Path& at) const {
        if (!v.is_number()) {
            fail(at, "must be a number");
        }
        const double d = v.get<double>();
        // Later range checks of the form "below lo or above hi" would let NaN through; they rely
        // on its being refused here.
        if (!std::isfinite(d)) {
            fail(at, "must be a finite number");
        }
        return d;
    }

    std::int64_t integer(const json& v, const Path& at, std::int64_t lo, std::int64_t hi) const {
        // A number written with a fraction or exponent, such as 5.0, is stored as floating point
        // and refused.
        if (!v.is_number_integer()) {
            fail(at, "must be an integer");
        }
        // Unsigned values above the signed range would turn negative in the conversion below: 2^64
        // - 1 would become -1. `hi` must not be negative, or this cast makes it a huge bound.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) {
            fail(at, "must be " + std::to_string(lo) + ".." + std::to_string(hi));
        }
        const auto i = v.get<std::int64_t>();
        if (i < lo || i > hi) {
            fail(at, "must be " + std::to_string(lo) + ".." + std::to_string(hi));
        }
        return i;
    }

    bool boolean(const json& v, const Path& at) const {
        if (!v.is_boolean()) {
            fail(at, "must be true or false");
        }
        return v.get<bool>();
    }

    Scenario scenario(const json& doc) const {
        Path top;
        object(doc, top);
        only_keys(doc, top, {"crates", "events"});
        Scenario s;
        s.source = source_;
        // Reading an absent key with [] is not allowed on a const document, so contains() comes
        // before each lookup of an optional or required key.
        if (!doc.contains("crates")) {
            fail(top.key("crates"), "missing");
        }
        const json& crates = doc["crates"];
        const Path cp = top.key("crates");
        if (!crates.is_array()) {
            fail(cp, "must be an array");
        }
        // Checked before any crate is parsed. The message spells the number out, so it has to
        // change along with kMaxCrates.
        if (crates.size() > kMaxCrates) {
            fail(cp, "at most 16 crates");
        }
        for (std::size_t i = 0; i < crates.size(); ++i) {
            CrateDefinition c = crate(crates[i], cp.index(i));
            // Events name their crate by serial, so two crates with one serial could not be told
            // apart. The failure points at the later of the two.
            for (const auto& other : s.crates) {
                if (other.serial == c.serial) {
                    fail(cp.index(i).key("serial"), "serial \"" + c.serial + "\" is used twice");
                }
            }
            s.crates.push_back(std::move(c));
        }
        if (doc.contains("events")) {
            const json& events = doc["events"];
            const Path ep = top.key("events");
            if (!events.is_array()) {
                fail(ep, "must be an array");
            }
            for (std::size_t i = 0; i < events.size(); ++i) {
                // All crates are complete by now, so an event can be checked against the slots of
                // the crate it names.
                s.events.push_back(event(events[i], ep.index(i), s.crates));
            }
            // Stable, so that events with the same time keep their order in the document.
            std::stable_sort(s.events.begin(), s.events.end(),
                             [](const Event& a, const Event& b) { return a.at_s < b.at_s; });
        }
        return s;
    }

    CrateDefinition crate(const json& v, const Path& at) const {
        object(v, at);
        only_keys(v, at,
                  {"serial", "slots", "sync_input", "faults", "inputs", "calibration",
                   "module_clocks", "crate_clock"});
        CrateDefinition c;
        // Defaults go in first and the document writes over them: an input that is not mentioned,
        // or a member left out of one, keeps its default.
        for (unsigned i = 0; i < kInputs; ++i) {
            c.inputs[i] = default_waveform(i);
        }
        c.calibration = default_calibration();
        if (!v.contains("serial")) {
            fail(at.key("serial"), "missing");
        }
        const json& serial = v["serial"];
        if (!serial.is_string()) {
            fail(at.key("serial"), "must be a string");
        }
        c.serial = serial.get<std::string>();
        // Counts bytes, which are the same as characters once the loop below has passed.
        if (c.serial.empty() || c.serial.size() > kMaxSerialLength) {
            fail(at.key("serial"), "must be 1..16 characters");
        }
        for (char ch : c.serial) {
            // 0x21 to 0x7E leaves out the space (0x20), the control characters and every byte of a
            // multi-byte UTF-8 character. The cast gives those high bytes their values above 0x7E
            // whether or not char is signed.
            if (static_cast<unsigned char>(ch) < 0x21 || static_cast<unsigned char>(ch) > 0x7E) {
                fail(at.key("serial"), "only printable ASCII without spaces");
            }
        }
        // Must stay ahead of module_clocks, which looks up what each slot holds. The order of the
        // keys in the document does not matter.
        if (v.contains("slots")) {
            slots(v["slots"], at.key("slots"), c);
        }
        if (v.contains("sync_input")) {
            c.sync_input = sync_input(v["sync_input"], at.key("sync_input"));
        }
        if (v.contains("faults")) {
            const json& f = object(v["faults"], at.key("faults"));
            only_keys(f, at.key("faults"), {"open_fails", "module_list_fails"});
            if (f.contains("open_fails")) {
                c.faults.open_fails = boolean(f["open_fails"], at.key("faults").key("open_fails"));
            }
            if (f.contains("module_list_fails")) {
                c.faults.module_list_fails =
                    boolean(f["module_list_fails"], at.key("faults").key("module_list_fails"));
            }
        }
        if (v.contains("inputs")) {
            inputs(v["inputs"], at.key("inputs"), c);
        }
        if (v.contains("calibration")) {
            calibration(v["calibration"], at.key("calibration"), c);
        }
        if (v.contains("module_clocks")) {
            module_clocks(v["module_clocks"], at.key("module_clocks"), c);
        }
        if (v.contains("crate_clock")) {
            const Path cp = at.key("crate_clock");
            const json& cc = object(v["crate_clock"], cp);
            // clock() does not look for unknown keys, so each caller lists the allowed ones
            // itself.
            only_keys(cc, cp, {"ppm", "drift_ppm_per_h"});
            c.crate_clock = clock(cc, cp);
        }
        return c;
    }

    // "ppm" and "drift_ppm_per_h" of `v` (both optional, 0 when absent).
    ClockError clock(const json& v, const Path& at) const {
        // Works on any object that carries the two keys: a crate clock, a module clock or the sync
        // input, where they stand among other keys.
        ClockError e;
        if (v.contains("ppm")) {
            const double ppm = number(v["ppm"], at.key("ppm"));
            // The limit is kept in thousandths of a ppm, so it is divided down to compare with the
            // document's value before conversion.
            if (!(std::fabs(ppm) <= static_cast<double>(kMaxClockMilliPpm / kMilliPpmPerPpm))) {
                fail(at.key("ppm"), "must be -1000..1000 ppm");
            }
            e.milli_ppm = to_milli_ppm(ppm);
        }
        if (v.contains("drift_ppm_per_h")) {
            const double drift = number(v["drift_ppm_per_h"], at.key("drift_ppm_per_h"));
            if (!(std::fabs(drift) <=
                  static_cast<double>(kMaxDriftMilliPpmPerHour / kMilliPpmPerPpm))) {
                fail(at.key("drift_ppm_per_h"), "must be -100..100 ppm per hour");
            }
            e.milli_ppm_per_hour = to_milli_ppm(drift);
        }
        return e;
    }

    void module_clocks(const json& v, const Path& at, CrateDefinition& c) const {
        object(v, at);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const Path sp = at.key(it.key());
            unsigned slot = 0;
            if (!slot_number(it.key(), 1, kSlots, slot)) {
                fail(sp, "slot must be 1..16");
            }
            // Slots are numbered from 1 in the document and from 0 in the array. A clock for an
            // empty slot or another kind of module is refused instead of being ignored.
            if (c.slots[slot - 1] != LTR_MID_LTR11) {
                fail(sp, "slot " + it.key() + " holds no LTR11");
            }
            const json& m = object(it.value(), sp);
            only_keys(m, sp, {"ppm", "drift_ppm_per_h"});
            c.module_clocks[slot - 1] = clock(m, sp);
        }
    }

    // Takes one or two plain digits without a leading zero, so that "7" and "07" cannot name the
    // same slot twice. "16" passes for 1..16; "17" sets `out` to 17 but returns false, so `out`
    // counts only when the result is true. Also used for input numbers, which start at 0.
    static bool slot_number(const std::string& key, unsigned lo, unsigned hi, unsigned& out) {
        if (key.empty() || key.size() > 2 ||
            !std::all_of(key.begin(), key.end(),
                         [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }) ||
            (key.size() > 1 && key[0] == '0')) {
            return false;
        }
        // At most two digits get here, so the conversion can neither throw nor overflow.
        out = static_cast<unsigned>(std::stoul(key));
        return out >= lo && out <= hi;
    }

    void slots(const json& v, const Path& at, CrateDefinition& c) const {
        object(v, at);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const Path sp = at.key(it.key());
            unsigned slot = 0;
            if (!slot_number(it.key(), 1, kSlots, slot)) {
                fail(sp, "slot must be 1..16");
            }
            const json& m = it.value();
            std::uint16_t id = 0;
            if (m.is_string()) {
                const auto name = m.get<std::string>();
                if (name == "LTR11") {
                    id = LTR_MID_LTR11;
                } else if (name == "LTR021") {
                    id = LTR_MID_LTR021;
                } else {
                    fail(sp, "module must be \"LTR11\", \"LTR021\" or an identifier 0..65535");
                }
            } else if (m.is_number_integer()) {
                // The range check comes before the cast, which would otherwise wrap 65536 to 0.
                id = static_cast<std::uint16_t>(integer(m, sp, 0, 65535));
            } else {
                fail(sp, "module must be \"LTR11\", \"LTR021\" or an identifier 0..65535");
            }
            c.slots[slot - 1] = id;
        }
    }

    SyncInput sync_input(const json& v, const Path& at) const {
        object(v, at);
        only_keys(v, at,
                  {"period_s", "duty", "jitter_s", "drop_every", "seed", "ppm", "drift_ppm_per_h"});
        SyncInput s;
        if (v.contains("period_s")) {
            s.period_s = number(v["period_s"], at.key("period_s"));
        }
        if (v.contains("duty")) {
            s.duty = number(v["duty"], at.key("duty"));
        }
        if (v.contains("jitter_s")) {
            s.jitter_s = number(v["jitter_s"], at.key("jitter_s"));
        }
        if (v.contains("drop_every")) {
            s.drop_every = static_cast<std::uint32_t>(
                integer(v["drop_every"], at.key("drop_every"), 0, 1000000));
        }
        if (v.contains("seed")) {
            // integer() works in signed 64 bits, so seeds end at 2^63 - 1 although the field is
            // unsigned.
            s.seed = static_cast<std::uint64_t>(
                integer(v["seed"], at.key("seed"), 0, std::numeric_limits<std::int64_t>::max()));
        }
        s.clock = clock(v, at);
        std::string key;
        // Checked once all members are read, because the limit on the jitter depends on period and
        // duty. The key blamed may be one the document leaves out: a shorter period alone can make
        // the default jitter too large.
        if (const std::string problem = sync_input_problem(s, key); !problem.empty()) {
            fail(at.key(key), problem);
        }
        return s;
    }

    void inputs(const json& v, const Path& at, CrateDefinition& c) const {
        object(v, at);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const Path ip = at.key(it.key());
            unsigned input = 0;
            if (!slot_number(it.key(), 0, kInputs - 1, input)) {
                fail(ip, "input must be 0..31");
            }
            const json& w = object(it.value(), ip);
            only_keys(w, ip, {"wave", "amplitude", "frequency_hz", "offset"});
            // A reference to the default already in place, so {"offset": 1} changes the offset and
            // keeps the input's wave, amplitude and frequency.
            Waveform& wf = c.inputs[input];
            if (w.contains("wave")) {
                const json& k = w["wave"];
                // A value that is not a string ends in the same message as an unknown name.
                const std::string name = k.is_string() ? k.get<std::string>() : "";
                if (name == "dc") {
                    wf.kind = Waveform::Kind::Dc;
                } else if (name == "sine") {
                    wf.kind = Waveform::Kind::Sine;
                } else if (name == "square") {
                    wf.kind = Waveform::Kind::Square;
                } else if (name == "ramp") {
                    wf.kind = Waveform::Kind::Ramp;
                } else {
                    fail(ip.key("wave"), "must be \"dc\", \"sine\", \"square\" or \"ramp\"");
                }
            }
            if (w.contains("amplitude")) {
                wf.amplitude = number(w["amplitude"], ip.key("amplitude"));
                // Amplitude and frequency are checked for a "dc" wave too, although wave_volts
                // uses its offset alone.
                if (wf.amplitude < 0.0 || wf.amplitude > 100.0) {
                    fail(ip.key("amplitude"), "must be 0..100 volts");
                }
            }
            if (w.contains("frequency_hz")) {
                wf.frequency_hz = number(w["frequency_hz"], ip.key("frequency_hz"));
                if (wf.frequency_hz < 0.0 || wf.frequency_hz > 1.0e6) {
                    fail(ip.key("frequency_hz"), "must be 0..1000000");
                }
            }
            if (w.contains("offset")) {
                wf.offset = number(w["offset"], ip.key("offset"));
                if (std::fabs(wf.offset) > 100.0) {
                    fail(ip.key("offset"), "must be -100..100 volts");
                }
            }
        }
    }

    wire::Calibration one_calibration(const json& v, const Path& at) const {
        object(v, at);
        only_keys(v, at, {"offset", "gain"});
        // Starts afresh instead of from the crate's current values: a member left out gets the
        // value of a new wire::Calibration, not the one default_calibration() set for that range.
        wire::Calibration cal;
        if (v.contains("offset")) {
            cal.offset = number(v["offset"], at.key("offset"));
            if (std::fabs(cal.offset) > 1000.0) {
                fail(at.key("offset"), "must be -1000..1000 codes");
            }
        }
        if (v.contains("gain")) {
            cal.gain = number(v["gain"], at.key("gain"));
            if (!(cal.gain >= 0.5 && cal.gain <= 2.0)) {
                fail(at.key("gain"), "must be 0.5..2");
            }
        }
        return cal;
    }

    // One object for every range, or an array with one object per range.
    void calibration(const json& v, const Path& at, CrateDefinition& c) const {
        if (v.is_object()) {
            // A single object stands for all ranges alike, so the differences between the default
            // ranges are gone.
            c.calibration.fill(one_calibration(v, at));
            return;
        }
        // The array has to be complete; a shorter one is refused instead of leaving the last
        // ranges at their defaults.
        if (!v.is_array() || v.size() != wire::kRangeCount) {
            fail(at, "must be an object or an array of 4 objects (one per range)");
        }
        for (std::size_t r = 0; r < wire::kRangeCount; ++r) {
            c.calibration[r] = one_calibration(v[r], at.index(r));
        }
    }

    // The optional "crate" and "slot" of an event aimed at some data connections only.
    void target(const json& v, const Path& at, const std::vector<CrateDefinition>& crates,
                Event& e) const {
        // With neither key the event keeps its own defaults for crate and slot. A crate may stand
        // alone, a slot may not, since the same slot number exists in every crate.
        if (v.contains("crate")) {
            const json& c = v["crate"];
            if (!c.is_string()) {
                fail(at.key("crate"), "must be a string");
            }
            e.crate = c.get<std::string>();
            // The crate itself is needed, not just its existence, for the look at its slots below.
            const auto it =
                std::find_if(crates.begin(), crates.end(),
                             [&](const CrateDefinition& d) { return d.serial == e.crate; });
            if (it == crates.end()) {
                fail(at.key("crate"), "no crate \"" + e.crate + "\" in this scenario");
            }
            if (v.contains("slot")) {
                e.slot = static_cast<unsigned>(integer(v["slot"], at.key("slot"), 1, kSlots));
                if (it->slots[e.slot - 1] != LTR_MID_LTR11) {
                    fail(at.key("slot"),
                         "slot " + std::to_string(e.slot) + " of " + e.crate + " holds no LTR11");
                }
            }
        } else if (v.contains("slot")) {
            fail(at.key("slot"), "a slot needs a crate");
        }
    }

    Event event(const json& v, const Path& at, const std::vector<CrateDefinition>& crates) const {
        object(v, at);
        Event e;
        if (!v.contains("at_s")) {
            fail(at.key("at_s"), "missing");
        }
        e.at_s = number(v["at_s"], at.key("at_s"));
        if (e.at_s < 0.0 || e.at_s > 1.0e7) {
            fail(at.key("at_s"), "must be 0..10000000 seconds");
        }
        if (!v.contains("action") || !v["action"].is_string()) {
            fail(at.key("action"), "missing or not a string");
        }
        // Each action below lists its own keys, so one that belongs to another action, such as
        // "words" in a restart, is refused as unknown.
        const std::string action = v["action"].get<std::string>();
        if (action == "drop_data_connections") {
            only_keys(v, at, {"at_s", "action", "crate", "slot"});
            e.action = EventAction::DropDataConnections;
            target(v, at, crates, e);
        } else if (action == "refuse_new_connections") {
            only_keys(v, at, {"at_s", "action", "duration_s"});
            e.action = EventAction::RefuseNewConnections;
            // Optional here, unlike the duration of stall_data; when absent, the event's default
            // stands.
            if (v.contains("duration_s")) {
                e.duration_s = number(v["duration_s"], at.key("duration_s"));
                if (e.duration_s < 0.0 || e.duration_s > 1.0e7) {
                    fail(at.key("duration_s"), "must be 0..10000000 seconds");
                }
            }
        } else if (action == "stall_data") {
            only_keys(v, at, {"at_s", "action", "duration_ms", "crate", "slot"});
            e.action = EventAction::StallData;
            target(v, at, crates, e);
            if (!v.contains("duration_ms")) {
                fail(at.key("duration_ms"), "missing");
            }
            // Given in whole milliseconds, at most an hour, and kept in seconds: 1500 becomes 1.5.
            e.duration_s =
                static_cast<double>(integer(v["duration_ms"], at.key("duration_ms"), 0, 3600000)) /
                1000.0;
        } else if (action == "corrupt_one_word") {
            only_keys(v, at, {"at_s", "action", "crate", "slot"});
            e.action = EventAction::CorruptOneWord;
            target(v, at, crates, e);
        } else if (action == "restart") {
            only_keys(v, at, {"at_s", "action"});
            e.action = EventAction::Restart;
        } else if (action == "lose_words") {
            only_keys(v, at, {"at_s", "action", "crate", "slot", "words"});
            e.action = EventAction::LoseWords;
            // target() accepts an event without crate and slot, so this action has to ask for them
            // itself. It also makes the lookup of "words" below valid.
            for (const char* key : {"crate", "slot", "words"}) {
                if (!v.contains(key)) {
                    fail(at.key(key), "missing");
                }
            }
            target(v, at, crates, e);
            // At least 1, so an event that loses nothing is refused; the upper bound keeps the
            // cast to unsigned exact.
            e.words = static_cast<std::uint64_t>(
                integer(v["words"], at.key("words"), 1, static_cast<std::int64_t>(kMaxWordsLost)));
        } else {
            fail(at.key("action"),
                 "must be drop_data_connections, refuse_new_connections, stall_data, "
                 "corrupt_one_word, restart or lose_words");
        }
        return e;
    }

private:
    std::string source_;
};

} // namespace

// Returns the first problem and puts the member to blame in `key`; both are empty when the input
// is valid. Period and duty come first because the jitter check computes with them.
std::string sync_input_problem(const SyncInput& s, std::string& key) {
    // Written as the negation of the allowed range, so NaN, for which every comparison is false,
    // is refused as well.
    if (!(s.period_s >= 0.001 && s.period_s <= 3600.0)) {
        key = "period_s";
        return "must be 0.001..3600 seconds";
    }
    if (!(s.duty > 0.0 && s.duty < 1.0)) {
        key = "duty";
        return "must lie strictly between 0 and 1";
    }
    // Edges must stay in order (rise, fall, next rise) whatever the jitter draws.
    const double narrow = s.period_s * std::min(s.duty, 1.0 - s.duty);
    // With a period of 1 s and a duty of 0.2 the high time is 0.2 s, so the jitter must be below
    // 0.1 s: two neighbouring edges each moved by less than that towards one another cannot meet.
    if (!(s.jitter_s >= 0.0 && s.jitter_s < narrow / 2.0)) {
        key = "jitter_s";
        return "must be 0 or more and less than half the shorter of the high and low times";
    }
    // sync_input() lets 1 through its range check of 0..1000000, so it is refused here.
    if (s.drop_every == 1 || s.drop_every > 1000000) {
        key = "drop_every";
        return "must be 0 (none dropped) or 2..1000000";
    }
    key.clear();
    return {};
}

std::int64_t to_milli_ppm(double ppm) {
    // Rounds to the nearest step, halves away from zero, so the sign of the error makes no
    // difference. With 1000 steps to the ppm, 0.0126 ppm is 12.6 steps and is kept as 13.
    return std::llround(ppm * static_cast<double>(kMilliPpmPerPpm));
}

Waveform default_waveform(unsigned input) {
    static constexpr std::array<Waveform::Kind, 4> kinds = {
        Waveform::Kind::Sine, Waveform::Kind::Sine, Waveform::Kind::Square, Waveform::Kind::Ramp};
    Waveform w;
    // The kinds repeat every four inputs, except that input 3 is constant where the pattern has a
    // ramp; inputs 7, 11 and so on are ramps.
    w.kind = input == 3 ? Waveform::Kind::Dc : kinds[input % kinds.size()];
    // The cycles of 8, 5 and 4 inputs and the growing offset give each input a signal of its own.
    // Input 6 is a square wave of 0.5 + 1.5 = 2 V at 0.5 * 2 = 1 Hz around 0.6 V.
    w.amplitude = 0.5 + 0.25 * static_cast<double>(input % 8);
    w.frequency_hz = 0.5 * static_cast<double>(1 + input % 5);
    w.offset = 0.1 * static_cast<double>(input);
    return w;
}

std::array<wire::Calibration, wire::kRangeCount> default_calibration() {
    std::array<wire::Calibration, wire::kRangeCount> cal{};
    for (std::size_t r = 0; r < cal.size(); ++r) {
        // Each range differs from the others and from a plain offset of 0 and gain of 1: range 3
        // has offset 5 and gain 1.0008.
        cal[r].offset = 2.0 + static_cast<double>(r);
        cal[r].gain = 1.0005 + 0.0001 * static_cast<double>(r);
    }
    return cal;
}

Scenario parse_scenario(std::string_view json_text, const std::string& source_name) {
    // Both stages get the source name, so that messages from either can give it.
    return Parser(source_name).scenario(read_scenario_document(json_text, source_name));
}

Scenario load_scenario(const std::string& path) {
    std::string text;
    // The size limit applies while reading, before any JSON is parsed. A non-empty result is the
    // reason for the failure, and the text is then not used.
    if (const std::string why = platform::read_file(path, text, kMaxScenarioBytes); !why.empty()) {
        throw ScenarioError(path + ": cannot be read: " + why);
    }
    return parse_scenario(text, path);
}

Scenario default_scenario() {
    // The built-in text passes through the same checks as a user's file, so a mistake in it throws
    // ScenarioError too.
    return parse_scenario(default_scenario_text(), "built-in default.json");
}

} // namespace crateemu

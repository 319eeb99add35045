/*
 * Checks the scenario reader from both sides: documents it must accept are parsed and the
 * resulting fields compared, and documents it must refuse are matched against the text of the
 * ScenarioError they raise. Refusals of inline text go through one helper, which turns the
 * exception into a string. A refusal begins with the source name, then the path of the key, then
 * the problem, so the tables hold the start of that text and not always the whole. The tests share
 * no state, but several read the scenario files under SCENARIO_DIR, which the build must define as
 * a string literal.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crateemu/scenario.h"
#include "ltrapidefine.h"
#include "system_texts.h"

using namespace crateemu;

namespace {

// What the reader says when it refuses the text; a failure of the test when it accepts it.
std::string Refusal(const std::string& json, const std::string& source) {
    // ADD_FAILURE records the failure without leaving the function, so the empty string is
    // returned and the caller's comparison fails as well, under its own trace. An exception of
    // another type is not caught here and fails the calling test.
    try {
        parse_scenario(json, source);
        ADD_FAILURE() << "accepted";
        return {};
    } catch (const ScenarioError& e) {
        return e.what();
    }
}

// Pins the built-in default field by field, then ties it to the default.json on disk. Changing
// either the embedded text or that file alone breaks the last comparison; changing both alike
// still breaks the field checks if the meaning moved.
TEST(Scenario, BuiltInDefaultIsTheDocumentedOne) {
    const Scenario s = default_scenario();
    ASSERT_EQ(s.crates.size(), 2u);
    const CrateDefinition& a = s.crates[0];
    EXPECT_EQ(a.serial, "EMU000001");
    // Index is slot number minus one, so slots[3] is slot 4. The array starts as zeros and is
    // compared whole, which also proves that the slots not set here read as 0.
    std::array<std::uint16_t, kSlots> slots{};
    slots[0] = LTR_MID_LTR021;
    slots[1] = LTR_MID_LTR11;
    slots[3] = 4660;
    slots[6] = LTR_MID_LTR11;
    EXPECT_EQ(a.slots, slots);
    // Fatal on purpose: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(a.sync_input.has_value());
    EXPECT_EQ(a.sync_input->period_s, 1.0);
    EXPECT_EQ(a.sync_input->duty, 0.5);
    EXPECT_EQ(a.sync_input->jitter_s, 0.0);
    EXPECT_EQ(a.sync_input->drop_every, 0u);
    EXPECT_FALSE(a.faults.open_fails);
    EXPECT_FALSE(a.faults.module_list_fails);
    const CrateDefinition& b = s.crates[1];
    EXPECT_EQ(b.serial, "EMU000002");
    // Cleared before reuse, or the first crate's modules would remain in the expectation for the
    // second.
    slots = {};
    slots[2] = LTR_MID_LTR11;
    EXPECT_EQ(b.slots, slots);
    EXPECT_FALSE(b.sync_input.has_value());
    // What the embedded text says is what the file in the tree says.
    std::ifstream in(std::string(SCENARIO_DIR) + "/default.json", std::ios::binary);
    // The stream is binary and istreambuf_iterator skips no whitespace, so the comparison is byte
    // for byte, line endings included. The extra parentheses around the first argument keep the
    // line from being parsed as a function declaration.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(default_scenario_text(), file);
}

TEST(Scenario, EveryShippedScenarioLoads) {
    // Counted because a loop over a folder with no .json files would otherwise pass without
    // checking anything. The bound is a minimum, so adding a scenario needs no change here.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR)) {
        if (entry.path().extension() == ".json") {
            SCOPED_TRACE(entry.path().string());
            EXPECT_NO_THROW(load_scenario(entry.path().string()));
            ++files;
        }
    }
    EXPECT_GE(files, 6u);
    // Sixteen is the largest number of crates accepted; the test of bad documents shows seventeen
    // refused.
    EXPECT_EQ(load_scenario(std::string(SCENARIO_DIR) + "/sixteen-crates.json").crates.size(), 16u);
}

TEST(Scenario, OptionalKeysAreRead) {
    // Mixes keys that are given with keys left out, to show that each omission falls back to its
    // own default and leaves its neighbours alone. The events are deliberately out of time order:
    // 5, 1, 2.
    const Scenario s = parse_scenario(R"({"crates": [{"serial": "X",
        "slots": {"16": 65535, "2": "LTR11"},
        "sync_input": {"period_s": 0.5, "duty": 0.25, "jitter_s": 0.01, "drop_every": 4,
                       "seed": 9},
        "inputs": {"31": {"wave": "ramp", "amplitude": 3, "frequency_hz": 2, "offset": -1}},
        "calibration": [{"offset": 1}, {"gain": 1.5}, {}, {"offset": -3, "gain": 0.9}]}],
        "events": [{"at_s": 5, "action": "restart"},
                   {"at_s": 1, "action": "stall_data", "duration_ms": 250},
                   {"at_s": 2, "action": "refuse_new_connections", "duration_s": 3}]})",
                                      "ok.json");
    const CrateDefinition& c = s.crates.at(0);
    // Slot keys count from 1 and the array from 0, so key "16" lands in element 15. The value
    // 65535 is the top of the range allowed for a numeric module.
    EXPECT_EQ(c.slots[15], 65535);
    EXPECT_EQ(c.sync_input->drop_every, 4u);
    EXPECT_EQ(c.sync_input->seed, 9u);
    EXPECT_EQ(c.inputs[31].kind, Waveform::Kind::Ramp);
    EXPECT_EQ(c.inputs[31].offset, -1.0);
    // Input keys count from 0, unlike slots, so key "31" is element 31. Input 30 is not named in
    // the document and must keep the default waveform for its own number.
    EXPECT_EQ(c.inputs[30].kind, default_waveform(30).kind);
    EXPECT_EQ(c.calibration[0].offset, 1.0);
    // The first calibration entry gives only an offset, so its gain stays at the neutral 1.0 and
    // is not zeroed.
    EXPECT_EQ(c.calibration[0].gain, 1.0);
    EXPECT_EQ(c.calibration[1].gain, 1.5);
    EXPECT_EQ(c.calibration[3].offset, -3.0);
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[0].action, EventAction::StallData); // sorted by time
    // Durations are held in seconds whichever key gave them: duration_ms 250 becomes 0.25, while
    // duration_s 3 below stays 3.0.
    EXPECT_EQ(s.events[0].duration_s, 0.25);
    EXPECT_EQ(s.events[1].duration_s, 3.0);
    EXPECT_EQ(s.events[2].action, EventAction::Restart);
}

// Clock errors are stored as whole thousandths of a ppm, rounded to nearest. The document also
// sits on several limits, 1000 ppm, -100 ppm/h and 100000000 words, to show that the ends of those
// ranges are accepted.
TEST(Scenario, ClocksAndLostWordsAreReadInThousandthsOfAPpm) {
    const Scenario s = parse_scenario(R"({"crates": [{"serial": "X",
        "slots": {"1": "LTR021", "2": "LTR11", "9": "LTR11"},
        "sync_input": {"ppm": -12.3456, "drift_ppm_per_h": 0.5},
        "crate_clock": {"ppm": 1000},
        "module_clocks": {"2": {"ppm": 29.9999, "drift_ppm_per_h": -100}, "9": {}}}],
        "events": [{"at_s": 3, "action": "lose_words", "crate": "X", "slot": 9,
                    "words": 100000000}]})",
                                      "ok.json");
    const CrateDefinition& c = s.crates.at(0);
    // -12.3456 ppm is -12345.6 thousandths, which rounds to -12346; truncation would give -12345.
    // Likewise 29.9999 ppm below is 29999.9 thousandths and becomes 30000.
    EXPECT_EQ(c.sync_input->clock, (ClockError{-12346, 500}));
    EXPECT_EQ(c.crate_clock, (ClockError{1000000, 0}));
    EXPECT_EQ(c.module_clocks[1], (ClockError{30000, -100000}));
    // Element 8 is slot 9, whose clock object is present but empty; element 6 is slot 7, which the
    // document does not mention. Both must come out ideal.
    EXPECT_TRUE(c.module_clocks[8].ideal());
    EXPECT_TRUE(c.module_clocks[6].ideal());
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].action, EventAction::LoseWords);
    // An event keeps the slot number as written, counted from 1, unlike the crate's arrays, where
    // the same module is element 8.
    EXPECT_EQ(s.events[0].slot, 9u);
    EXPECT_EQ(s.events[0].words, 100000000u);
    // Every shipped scenario but the realistic one keeps ideal clocks, so its counts stay.
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR)) {
        if (entry.path().extension() != ".json" || entry.path().stem() == "realistic") {
            continue;
        }
        for (const CrateDefinition& crate : load_scenario(entry.path().string()).crates) {
            SCOPED_TRACE(entry.path().string() + " " + crate.serial);
            EXPECT_TRUE(crate.crate_clock.ideal());
            // A crate without a sync input passes through the first half of the condition, which
            // also keeps the empty optional from being dereferenced.
            EXPECT_TRUE(!crate.sync_input || crate.sync_input->clock.ideal());
            for (const ClockError& m : crate.module_clocks) {
                EXPECT_TRUE(m.ideal());
            }
        }
    }
}

// Each document has one thing wrong, and the refusal must lead the user to it: file, path of the
// key, problem. A change to the wording or to the way paths are written shows up here.
TEST(Scenario, BadDocumentsNameFileKeyAndProblem) {
    struct Case {
        const char* json;
        const char* message;
    };
    // In the paths, array elements count from 0 and keys that are numbers stand in quotes: slot 17
    // of the first crate is crates[0].slots."17", while its serial is crates[0].serial. Messages
    // may stop early where the rest of the wording is left free.
    const Case cases[] = {
        {R"({"crates": [{"serial": "A", "slots": {"17": "LTR11"}}]})",
         R"(bad.json: crates[0].slots."17": slot must be 1..16)"},
        {R"({"crates": [{"serial": "A", "slots": {"0": "LTR11"}}]})",
         R"(bad.json: crates[0].slots."0": slot must be 1..16)"},
        {R"({"crates": [{"serial": "A", "slots": {"1": "LTR12"}}]})",
         R"(bad.json: crates[0].slots."1": module must be)"},
        {R"({"crates": [{"serial": "A", "slots": {"1": 65536}}]})",
         R"(bad.json: crates[0].slots."1": must be 0..65535)"},
        {R"({"crates": [{"serial": "A", "slot": {}}]})", "bad.json: crates[0].slot: unknown key"},
        {R"({"crate": []})", "bad.json: crate: unknown key"},
        {R"({"crates": [{"serial": ""}]})", "bad.json: crates[0].serial: must be 1..16"},
        {R"({"crates": [{"serial": "SEVENTEENCHARSXXX"}]})",
         "bad.json: crates[0].serial: must be 1..16"},
        {R"({"crates": [{"serial": "A"}, {"serial": "A"}]})",
         "bad.json: crates[1].serial: serial \"A\" is used twice"},
        {R"({"crates": [{}]})", "bad.json: crates[0].serial: missing"},
        {R"({"crates": [{"serial": "A", "sync_input": {"period_s": 0}}]})",
         "bad.json: crates[0].sync_input.period_s: must be"},
        {R"({"crates": [{"serial": "A", "sync_input": {"duty": 1.0}}]})",
         "bad.json: crates[0].sync_input.duty: must lie strictly between 0 and 1"},
        {R"({"crates": [{"serial": "A", "sync_input": {"jitter_s": 0.25}}]})",
         "bad.json: crates[0].sync_input.jitter_s:"},
        {R"({"crates": [{"serial": "A", "sync_input": {"drop_every": 1}}]})",
         "bad.json: crates[0].sync_input.drop_every:"},
        {R"({"crates": [{"serial": "A", "sync_input": {"period": 1}}]})",
         "bad.json: crates[0].sync_input.period: unknown key"},
        {R"({"crates": [{"serial": "A", "faults": {"open_fails": 1}}]})",
         "bad.json: crates[0].faults.open_fails: must be true or false"},
        {R"({"crates": [{"serial": "A", "inputs": {"32": {}}}]})",
         R"(bad.json: crates[0].inputs."32": input must be 0..31)"},
        {R"({"crates": [{"serial": "A", "inputs": {"1": {"wave": "saw"}}}]})",
         R"(bad.json: crates[0].inputs."1".wave: must be)"},
        {R"({"crates": [{"serial": "A", "calibration": [{}]}]})",
         "bad.json: crates[0].calibration: must be an object or an array of 4"},
        {R"({"crates": [{"serial": "A", "calibration": {"gain": 0}}]})",
         "bad.json: crates[0].calibration.gain: must be 0.5..2"},
        {R"({"crates": [], "events": [{"at_s": 1, "action": "explode"}]})",
         "bad.json: events[0].action: must be"},
        {R"({"crates": [], "events": [{"at_s": 1, "action": "stall_data"}]})",
         "bad.json: events[0].duration_ms: missing"},
        {R"({"crates": [], "events": [{"at_s": 1, "action": "restart", "duration_s": 2}]})",
         "bad.json: events[0].duration_s: unknown key"},
        {R"({"crates": [], "events": [{"action": "restart"}]})",
         "bad.json: events[0].at_s: missing"},
        {R"({"crates": [{"serial": "A", "serial": "B"}]})",
         "bad.json: crates[0].serial: key given twice"},
        {R"({"crates": [{"serial": "A"}, {"serial": "B", "sync_input": {"duty": 0.2, "duty": 0.3}}]})",
         "bad.json: crates[1].sync_input.duty: key given twice"},
        {R"({"crates": [], "crates": []})", "bad.json: crates: key given twice"},
        {R"({"crates": [{"serial": "A", "inputs": {"1": {"wave": [1, {"a": 1, "a": 2}]}}}]})",
         R"(bad.json: crates[0].inputs."1".wave[1].a: key given twice)"},
        {R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"}}],
             "events": [{"at_s": 1, "action": "stall_data", "duration_ms": 5, "crate": "B"}]})",
         "bad.json: events[0].crate: no crate \"B\" in this scenario"},
        {R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"}}],
             "events": [{"at_s": 1, "action": "corrupt_one_word", "crate": "A", "slot": 3}]})",
         "bad.json: events[0].slot: slot 3 of A holds no LTR11"},
        {R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"}}],
             "events": [{"at_s": 1, "action": "drop_data_connections", "slot": 2}]})",
         "bad.json: events[0].slot: a slot needs a crate"},
        {R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"}}],
             "events": [{"at_s": 1, "action": "drop_data_connections", "crate": "A", "slot": 17}]})",
         "bad.json: events[0].slot: must be 1..16"},
        {R"({"crates": [{"serial": "A"}], "events": [{"at_s": 1, "action": "restart", "crate": "A"}]})",
         "bad.json: events[0].crate: unknown key"},
        {R"({"crates": [)", "bad.json: not valid JSON"},
        {R"([])", "bad.json: (top level): must be an object"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.json);
        const std::string refusal = Refusal(k.json, "bad.json");
        // With a start position of 0, rfind can match only at the very beginning, so a result of 0
        // means that the refusal starts with the message. Anything else, an empty refusal
        // included, gives npos.
        EXPECT_EQ(refusal.rfind(k.message, 0), 0u) << refusal;
    }
    // The serials C0 to C16 are distinct and short enough, so the number of crates is the one rule
    // this document breaks.
    std::string seventeen = R"({"crates": [)";
    for (int i = 0; i < 17; ++i) {
        // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) on "text" + string.
        seventeen += i ? "," : "";
        seventeen += R"({"serial": "C)";
        seventeen += std::to_string(i);
        seventeen += "\"}";
    }
    // The array and the document are closed here, so the refusal is not one for broken JSON. Only
    // the type of the exception is checked, not its text.
    EXPECT_THROW(parse_scenario(seventeen + "]}", "x"), ScenarioError);
}

// A number literal beyond what a double holds fails in the JSON reader itself, before any key
// is looked at; it must still come back as a refusal naming where it stands, known key or not.
TEST(Scenario, NumbersOutOfRangeAreRefusedNamingTheKey) {
    // Holds strings, not pointers to literals, because most documents here are put together at run
    // time by the helpers below and must live as long as the table.
    struct Case {
        std::string json;
        std::string message; // the start of the refusal
    };
    // Wraps the keys under test in an otherwise valid document, so that the refusal can come only
    // from them. The two helpers after it do the same for an input and for an event.
    const auto sync = [](const std::string& body) {
        return R"({"crates": [{"serial": "A", "sync_input": {)" + body + "}}]}";
    };
    const auto input = [](const std::string& body) {
        return R"({"crates": [{"serial": "A", "inputs": {"0": {)" + body + "}}}]}";
    };
    // Crate A holds an LTR11 in slot 2 and nothing in slot 3. An event aimed at slot 2 is
    // therefore refused for its other keys, and one aimed at slot 3 for its target.
    const auto event = [](const std::string& body) {
        return R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"}}], "events": [{)" + body +
               "}]}";
    };
    const std::string period = "bad.json: crates[0].sync_input.period_s: ";
    // Ten to the power 400 written out as an integer, far above the largest double (about
    // 1.8e308). It has neither point nor exponent, so it shows that long integers get the same
    // refusal; the table compares just its first ten digits.
    const std::string huge_integer = "1" + std::string(400, '0');
    // Many values lie just past a limit, so a bound that is off by one shows. 18446744073709551616
    // is 2^64, too large for any 64-bit integer, and 9223372036854775808 is 2^63, one above the
    // largest seed. 1000.0001 ppm would round to 1000000 thousandths, which is allowed, so its
    // refusal shows that the range is checked before rounding.
    const std::vector<Case> cases = {
        // Beyond a double: the literal itself.
        {sync(R"("period_s": 1e400)"), period + "number 1e400 is out of range"},
        {sync(R"("period_s": 1e309)"), period + "number 1e309 is out of range"},
        {sync(R"("period_s": -1e400)"), period + "number -1e400 is out of range"},
        {sync(R"("period_s": )" + huge_integer), period + "number 1000000000"},
        {sync(R"("duty": 1E+400)"), "bad.json: crates[0].sync_input.duty: number 1E+400 is out"},
        {sync(R"("drop_every": 1e400)"), "bad.json: crates[0].sync_input.drop_every: number"},
        {sync(R"("seed": -1e400)"), "bad.json: crates[0].sync_input.seed: number"},
        {input(R"("amplitude": 1e309)"), R"(bad.json: crates[0].inputs."0".amplitude: number)"},
        {R"({"crates": [{"serial": "A", "slots": {"17": 1e400}}]})",
         R"(bad.json: crates[0].slots."17": number)"},
        {R"({"crates": [{"serial": "A", "calibration": [{}, {}, {}, {"gain": -1e309}]}]})",
         "bad.json: crates[0].calibration[3].gain: number"},
        {event(R"("at_s": 1e400, "action": "restart")"), "bad.json: events[0].at_s: number"},
        {event(R"("at_s": 1, "action": "stall_data", "duration_ms": 1e400)"),
         "bad.json: events[0].duration_ms: number"},
        // ... under a key nobody reads, and at the top.
        {R"({"crates": [], "foo": 1e400})", "bad.json: foo: number 1e400 is out of range"},
        {sync(R"("bogus": -1e400)"), "bad.json: crates[0].sync_input.bogus: number"},
        {R"({"crates": [], "foo": [1, {"bar": [2, 1e400]}]})", "bad.json: foo[1].bar[1]: number"},
        {"1e400", "bad.json: (top level): number 1e400 is out of range"},
        // Within a double but outside the key's own range.
        {sync(R"("period_s": 1e308)"), period + "must be 0.001..3600 seconds"},
        {sync(R"("period_s": -1)"), period + "must be 0.001..3600 seconds"},
        {sync(R"("duty": -1e-300)"), "bad.json: crates[0].sync_input.duty: must lie strictly"},
        {sync(R"("jitter_s": 1e300)"), "bad.json: crates[0].sync_input.jitter_s: must be 0 or"},
        {sync(R"("drop_every": 1000001)"), "bad.json: crates[0].sync_input.drop_every: must be"},
        {sync(R"("drop_every": -1)"), "bad.json: crates[0].sync_input.drop_every: must be"},
        {sync(R"("drop_every": 18446744073709551616)"),
         "bad.json: crates[0].sync_input.drop_every: must be an integer"},
        {sync(R"("seed": -1)"),
         "bad.json: crates[0].sync_input.seed: must be 0..9223372036854775807"},
        {sync(R"("seed": 9223372036854775808)"),
         "bad.json: crates[0].sync_input.seed: must be 0..9223372036854775807"},
        {R"({"crates": [{"serial": "A", "slots": {"1": -1}}]})",
         R"(bad.json: crates[0].slots."1": must be 0..65535)"},
        {input(R"("amplitude": 100.5)"), R"(bad.json: crates[0].inputs."0".amplitude: must be)"},
        {input(R"("frequency_hz": -1)"), R"(bad.json: crates[0].inputs."0".frequency_hz: must)"},
        {input(R"("offset": -1e300)"), R"(bad.json: crates[0].inputs."0".offset: must be)"},
        {R"({"crates": [{"serial": "A", "calibration": {"offset": 1000.5}}]})",
         "bad.json: crates[0].calibration.offset: must be -1000..1000 codes"},
        {event(R"("at_s": -1, "action": "restart")"), "bad.json: events[0].at_s: must be"},
        {event(R"("at_s": 1e300, "action": "restart")"), "bad.json: events[0].at_s: must be"},
        {event(R"("at_s": 1, "action": "refuse_new_connections", "duration_s": 1e8)"),
         "bad.json: events[0].duration_s: must be 0..10000000 seconds"},
        {event(R"("at_s": 1, "action": "stall_data", "duration_ms": 3600001)"),
         "bad.json: events[0].duration_ms: must be 0..3600000"},
        {event(R"("at_s": 1, "action": "stall_data", "duration_ms": -1)"),
         "bad.json: events[0].duration_ms: must be 0..3600000"},
        {event(R"("at_s": 1, "action": "corrupt_one_word", "crate": "A", "slot": 0)"),
         "bad.json: events[0].slot: must be 1..16"},
        {sync(R"("ppm": 1000.0001)"), "bad.json: crates[0].sync_input.ppm: must be -1000..1000"},
        {sync(R"("drift_ppm_per_h": -100.5)"),
         "bad.json: crates[0].sync_input.drift_ppm_per_h: must be -100..100 ppm per hour"},
        {sync(R"("ppm": "5")"), "bad.json: crates[0].sync_input.ppm: must be a number"},
        {R"({"crates": [{"serial": "A", "crate_clock": {"ppm": -2000}}]})",
         "bad.json: crates[0].crate_clock.ppm: must be -1000..1000"},
        {R"({"crates": [{"serial": "A", "crate_clock": {"drift": 1}}]})",
         "bad.json: crates[0].crate_clock.drift: unknown key"},
        {R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"},
              "module_clocks": {"2": {"ppm": 1, "ppm_per_h": 1}}}]})",
         R"(bad.json: crates[0].module_clocks."2".ppm_per_h: unknown key)"},
        {R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"},
              "module_clocks": {"3": {"ppm": 1}}}]})",
         R"(bad.json: crates[0].module_clocks."3": slot 3 holds no LTR11)"},
        {R"({"crates": [{"serial": "A", "module_clocks": {"17": {}}}]})",
         R"(bad.json: crates[0].module_clocks."17": slot must be 1..16)"},
        {R"({"crates": [{"serial": "A", "slots": {"2": "LTR11"},
              "module_clocks": {"2": {"drift_ppm_per_h": 1e300}}}]})",
         R"(bad.json: crates[0].module_clocks."2".drift_ppm_per_h: must be -100..100)"},
        {event(R"("at_s": 1, "action": "lose_words", "crate": "A", "slot": 2)"),
         "bad.json: events[0].words: missing"},
        {event(R"("at_s": 1, "action": "lose_words", "words": 5)"),
         "bad.json: events[0].crate: missing"},
        {event(R"("at_s": 1, "action": "lose_words", "crate": "A", "slot": 2, "words": 0)"),
         "bad.json: events[0].words: must be 1..100000000"},
        {event(R"("at_s": 1, "action": "lose_words", "crate": "A", "slot": 3, "words": 1)"),
         "bad.json: events[0].slot: slot 3 of A holds no LTR11"},
        {event(R"("at_s": 1, "action": "lose_words", "crate": "A", "slot": 2, "words": 1,
                  "duration_ms": 5)"),
         "bad.json: events[0].duration_ms: unknown key"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.json);
        const std::string refusal = Refusal(k.json, "bad.json");
        // Compares the start only, as in the test of bad documents; this is what lets the table
        // cut a message off after "number".
        EXPECT_EQ(refusal.rfind(k.message, 0), 0u) << refusal;
    }
    // A number too small for a double is no fault: it reads as zero.
    EXPECT_EQ(parse_scenario(event(R"("at_s": 1e-400, "action": "restart")"), "ok.json")
                  .events.at(0)
                  .at_s,
              0.0);
}

// Depth costs the reader memory before a single key is checked, so it is limited while reading.
TEST(Scenario, NestingIsLimitedTo32Levels) {
    // Under an unknown key: the document is refused either way, but only the deeper one for
    // its depth. The top-level object is the first level.
    const auto nested = [](int levels, bool objects) {
        std::string open;
        std::string close;
        // Starts at 1 because the top-level object is already one level: nested(3, false) gives
        // {"crates": [], "x": [[1]]}, three levels with two arrays. The closing marks are all
        // alike, so the order in which they are appended does not matter.
        for (int i = 1; i < levels; ++i) {
            open += objects ? R"({"a": )" : "[";
            close += objects ? "}" : "]";
        }
        return R"({"crates": [], "x": )" + open + "1" + close + "}";
    };
    for (const bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        // At exactly 32 levels the depth is accepted and the reader goes on to complain of the
        // unknown key x. The whole text is compared, so a depth refusal one level early would fail
        // here.
        EXPECT_EQ(Refusal(nested(32, objects), "deep.json"), "deep.json: x: unknown key");
        const std::string what = Refusal(nested(33, objects), "deep.json");
        // At 33 levels the depth is reported instead of the unknown key. The path leads down into
        // the nesting, and only its first steps are compared.
        EXPECT_EQ(what.rfind(objects ? "deep.json: x.a.a." : "deep.json: x[0][0]", 0), 0u) << what;
        EXPECT_NE(what.find(": nested 33 levels deep; at most 32"), std::string::npos) << what;
    }
    // Unclosed, so the reader would otherwise go on to the end before any other refusal.
    const std::string unclosed = Refusal(std::string(100000, '['), "deep.json");
    // The text never closes a bracket, so reading to its end would give a refusal for invalid
    // JSON. Finding the depth in the message shows that the reader stopped at level 33 of the
    // 100000.
    EXPECT_NE(unclosed.find("nested 33 levels deep"), std::string::npos) << unclosed;
}

// The duplicate-key check once scanned every earlier element on each object's end.
TEST(Scenario, ManyEventsLoadAndKeepTheDuplicateKeyCheck) {
    // Large enough that work growing with the square of the number of events would be felt: 200000
    // elements each compared with those before it are about 2 x 10^10 comparisons. No time is
    // asserted, so such a slowdown shows as a slow test and not as a failed one.
    constexpr std::size_t kEvents = 200000;
    std::string text = R"({"crates": [{"serial": "A"}], "events": [)";
    for (std::size_t i = 0; i < kEvents; ++i) {
        text += i ? "," : "";
        text += R"({"at_s": )";
        // Times run 0 to 999 and start again, 200 times over, so the input is far from sorted.
        // After loading, the first event must be at 0 and the last at 999.
        text += std::to_string(i % 1000);
        text += R"(, "action": "restart"})";
    }
    // The closing brackets go on a temporary copy; text itself stays open so that one more event
    // can be appended below.
    const Scenario s = parse_scenario(text + "]}", "many.json");
    ASSERT_EQ(s.events.size(), kEvents);
    EXPECT_EQ(s.events.front().at_s, 0.0);
    EXPECT_EQ(s.events.back().at_s, 999.0);
    // This event follows the 200000 good ones, so its index is 200000. Its two at_s keys have
    // another key between them, so comparing neighbours alone would not find the repeat.
    text += R"(,{"at_s": 1, "action": "restart", "at_s": 2}]})";
    EXPECT_EQ(Refusal(text, "many.json"), "many.json: events[200000].at_s: key given twice");
}

TEST(Scenario, UnreadableFileIsNamed) {
    try {
        load_scenario("/nonexistent/dir/none.json");
        ADD_FAILURE() << "loaded";
    } catch (const ScenarioError& e) {
        // The reason comes from the system and its wording differs between platforms, so it is
        // taken from the helper and not written out here.
        EXPECT_EQ(std::string(e.what()),
                  std::string("/nonexistent/dir/none.json: cannot be read: ") +
                      testsupport::NoSuchPathText());
    }
}

// Sparse, so the test costs no disk: the size alone refuses it, before any byte is read.
TEST(Scenario, AFileBeyondTheSizeLimitIsRefusedUnread) {
    // The process id keeps test processes running at the same time from using, or removing, each
    // other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("emu-scenario-test-huge-" + std::to_string(getpid()) + ".json");
    // The temporary stream is closed at the end of this statement, so the file exists with its one
    // byte written before it is resized.
    std::ofstream(path).put('{');
    // One byte over the limit, the smallest size that must be refused. The bytes added by resizing
    // read as zeros, so a reader that did open the file would give a different refusal, for its
    // JSON.
    std::filesystem::resize_file(path, kMaxScenarioBytes + 1);
    try {
        load_scenario(path.string());
        ADD_FAILURE() << "loaded";
    } catch (const ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), path.string() + ": cannot be read: larger than 1024 MiB");
    }
    // Reached after a refusal and after an unexpected load alike, since neither ADD_FAILURE nor
    // EXPECT_EQ leaves the test.
    std::filesystem::remove(path);
}

// Shows the three widths of aim: one module, a whole crate, and no target named. The fourth
// combination, a slot without a crate, is refused in the test of bad documents.
TEST(Scenario, EventsAimAtACrateOrAModule) {
    const Scenario s = parse_scenario(R"({
      "crates": [{ "serial": "A", "slots": { "2": "LTR11", "5": "LTR11" } }],
      "events": [
        { "at_s": 1, "action": "stall_data", "duration_ms": 250, "crate": "A", "slot": 5 },
        { "at_s": 2, "action": "corrupt_one_word", "crate": "A" },
        { "at_s": 3, "action": "drop_data_connections" }
      ]})",
                                      "t");
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[0].crate, "A");
    EXPECT_EQ(s.events[0].slot, 5u);
    EXPECT_DOUBLE_EQ(s.events[0].duration_s, 0.25);
    EXPECT_EQ(s.events[1].crate, "A");
    // Slot numbers start at 1, so 0 is free to mean that no slot was given. A document cannot
    // write it itself: "slot": 0 is refused as out of range.
    EXPECT_EQ(s.events[1].slot, 0u);
    // An empty string stands for no crate given; it cannot be confused with a real one, because an
    // empty serial is refused.
    EXPECT_EQ(s.events[2].crate, "");
}

} // namespace

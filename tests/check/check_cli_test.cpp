// ltr11-synch-check as scripts run it, against crate-emulator processes with the tests' own
// scenarios (run faster than real time): exit status, documents, lines, signals, listing and
// several modules at once.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "check_fixture.h"
#include "closed_port.h"
#include "set_environment.h"

namespace check_test {
namespace {

// Runs the checker as a child process against an emulated crate and compares its exit status,
// standard output and standard error with values worked out by hand. A test writes a JSON
// scenario, starts the emulator and then the checker. Status 0 stands for success, 1 for a failed
// verdict, 2 for an option or plot path that cannot be used, and 3 for a failure in the crate
// system. The sync type a run sets stays in the emulated crate, so later runs of a test can leave
// out --sync, and their order matters. Expected counts are the mark period times the 3125 Hz rate.
constexpr double Speed = 10.0;

// Wraps one crate object in the scenario's top level. Tests that need several crates write the
// array themselves.
std::string OneCrate(const std::string& crate) {
    return "{\"crates\": [" + crate + "]}";
}

// Splits on newlines and drops them. A final newline adds no empty entry, so the size is the
// number of lines printed, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Marks come once a second, so at 3125 Hz each whole period is 3125 words. The option is given in
// lower case and the document answers with INT. SEC, so the name is matched without regard to
// case.
TEST_F(CheckOnEmulator, SteadyMarksPassWithTheExpectedCountAndATypedDocument) {
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2})), Speed);
    const Result r = Run({"--sync", "int. sec", "--changes", "6", "--skip", "2", "--duration",
                          "60s", "--expect", "3125", "--json", "--quiet"});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    const nlohmann::json doc = Json(r);
    EXPECT_EQ(doc["crate"], "EMUTEST01");
    EXPECT_EQ(doc["slot"], 2);
    EXPECT_EQ(doc["sync_type"], "INT. SEC");
    // Type first, value second: get<double>() throws on a null or a string, which would end the
    // test without a useful message.
    ASSERT_TRUE(doc["rate_hz"].is_number());
    EXPECT_DOUBLE_EQ(doc["rate_hz"].get<double>(), 3125.0);
    EXPECT_EQ(doc["counted"], 6);
    // --skip adds to --changes instead of eating into it: 2 skipped + 6 counted = 8.
    EXPECT_EQ(doc["changes"], 8); // the two left out come first
    EXPECT_EQ(doc["min"], 3125);
    EXPECT_EQ(doc["max"], 3125);
    EXPECT_DOUBLE_EQ(doc["mean"].get<double>(), 3125.0);
    EXPECT_DOUBLE_EQ(doc["stddev"].get<double>(), 0.0);
    EXPECT_EQ(doc["histogram"], nlohmann::json({{"3125", 6}}));
    // A JSON null also answers true to empty(), so the array check is what tells an empty list
    // from a missing one.
    ASSERT_TRUE(doc["outside"].is_array());
    EXPECT_TRUE(doc["outside"].empty());
    EXPECT_EQ(doc["verdict"], "pass");
    // The reason shows a tolerance of 0 because the run passes --expect without --tolerance.
    EXPECT_EQ(doc["reason"], "all 6 counted values within 3125\u00B10");
}

// Here --sync is given by number, and 1 comes back as START UP. Three pulse periods make a cycle
// of 1.2 s with one pulse missing, which leaves two intervals: 0.4 s x 3125 = 1250 words and 0.8 s
// x 3125 = 2500. Eight counted changes are therefore four of each, whichever comes first.
TEST_F(CheckOnEmulator, MissingPulsesFailTheExpectationAndListExactlyTheLongIntervals) {
    // A pulse every 0.4 s with every third missing: 1250 and 2500 words in turn at 3125 Hz.
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2}, 0.4, 3)), Speed);
    const Result r = Run({"--sync", "1", "--changes", "8", "--skip", "2", "--duration", "60s",
                          "--expect", "1250", "--json", "--quiet"});
    ASSERT_EQ(r.Status, 1) << r.Out << r.Err;
    const nlohmann::json doc = Json(r);
    EXPECT_EQ(doc["sync_type"], "START UP");
    // The window's worker shows the same MIN and MAX for this input (worker emulator test).
    EXPECT_EQ(doc["min"], 1250);
    EXPECT_EQ(doc["max"], 2500);
    EXPECT_EQ(doc["histogram"], nlohmann::json({{"1250", 4}, {"2500", 4}}));
    const nlohmann::json& outside = doc["outside"];
    // The loop below checks nothing on an empty list, so the size has to be asserted first.
    ASSERT_EQ(outside.size(), 4u);
    for (std::size_t i = 0; i < outside.size(); ++i) {
        EXPECT_EQ(outside[i]["words"], 2500) << i;
        if (i > 0) {
            // One long interval per 1.2 s of the crate's time: 3750 words at 3125 Hz.
            EXPECT_NEAR(outside[i]["t"].get<double>() - outside[i - 1]["t"].get<double>(), 1.2,
                        1e-6)
                << i;
        }
    }
    EXPECT_EQ(doc["verdict"], "fail");
    EXPECT_EQ(doc["reason"], "4 of 8 counted values outside 1250\u00B10");
}

// With sync NONE no mark ever steps, so --duration is what ends the run. Having nothing to compare
// with --expect counts as a failure, and the statistics are null, not 0, so a script cannot take
// them for measured values.
TEST_F(CheckOnEmulator, MarksThatNeverChangeFailWithTheRunsDuration) {
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2})), Speed);
    const Result r = Run({"--sync", "NONE", "--duration", "1s", "--expect", "3125", "--json"});
    ASSERT_EQ(r.Status, 1) << r.Out << r.Err;
    const nlohmann::json doc = Json(r);
    EXPECT_EQ(doc["changes"], 0);
    EXPECT_TRUE(doc["min"].is_null());
    EXPECT_TRUE(doc["mean"].is_null());
    EXPECT_EQ(doc["verdict"], "fail");
    EXPECT_EQ(doc["reason"], "no mark change in 1 s");
}

// The first run sets INT. SEC and the three after it rely on the crate keeping that. The children
// inherit LC_ALL from this process, so it has to be set before the first of them starts.
TEST_F(CheckOnEmulator, LinesComeInEachFormatWithAFullStopAndTheSummaryWhereItBelongs) {
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2})), Speed);
    // A comma locale must not reach any number.
    testsupport::SetEnvironment("LC_ALL", "de_DE.UTF-8");
    const Result csv =
        Run({"--sync", "INT. SEC", "--changes", "3", "--skip", "1", "--format", "csv", "--quiet"});
    const Result jsonl = Run({"--changes", "3", "--skip", "1", "--format", "jsonl", "--quiet"});
    const Result text = Run({"--changes", "3", "--skip", "1", "--quiet"});
    const Result quiet = Run({"--changes", "3", "--skip", "1", "--summary-only", "--quiet"});
    // Restored before the first ASSERT, since a failing ASSERT returns from the test at once and
    // would leave the locale set for the tests that follow.
    testsupport::SetEnvironment("LC_ALL", "");

    ASSERT_EQ(csv.Status, 0) << csv.Err;
    const auto rows = Lines(csv.Out);
    ASSERT_EQ(rows.size(), 5u) << csv.Out; // header, one skipped, three counted
    EXPECT_EQ(rows[0], "t_s,start,sec,words,counted");
    std::vector<double> times;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A decimal comma would shift the fields: 1,5,0,7,3125,true reads as t 1, start 5, sec 0,
        // words 7 and counted "3125,tr", which the comparison below rejects. The width in %7s
        // leaves room for the terminating zero in the 8 bytes.
        double t = 0;
        unsigned start = 0, sec = 0, words = 0;
        char counted[8] = {};
        ASSERT_EQ(
            std::sscanf(rows[i].c_str(), "%lf,%u,%u,%u,%7s", &t, &start, &sec, &words, counted), 5)
            << rows[i];
        EXPECT_EQ(std::string(counted), i == 1 ? "false" : "true") << rows[i];
        // Row 1 is the skipped change, whose count starts wherever the run happened to begin, so
        // its words are not checked.
        if (i > 1) {
            EXPECT_EQ(words, 3125u) << rows[i];
        }
        times.push_back(t);
    }
    // times[0] belongs to the skipped row; times[1] and times[2] are the first two counted
    // changes, one mark period of 1 s apart.
    EXPECT_NEAR(times[2] - times[1], 1.0, 1e-6);
    // With csv and jsonl the summary goes to standard error, even under --quiet, so that standard
    // output holds nothing but rows.
    EXPECT_NE(csv.Err.find("verdict   pass"), std::string::npos) << csv.Err;
    EXPECT_EQ(csv.Out.find("verdict"), std::string::npos);

    ASSERT_EQ(jsonl.Status, 0) << jsonl.Err;
    const auto objects = Lines(jsonl.Out);
    // One skipped and three counted changes; unlike csv there is no header line.
    ASSERT_EQ(objects.size(), 4u) << jsonl.Out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto row = nlohmann::json::parse(objects[i]);
        EXPECT_TRUE(row["t_s"].is_number_float());
        EXPECT_TRUE(row["start"].is_number_integer());
        EXPECT_TRUE(row["sec"].is_number_integer());
        EXPECT_TRUE(row["words"].is_number_integer());
        EXPECT_EQ(row["counted"], i > 0);
    }
    EXPECT_NE(jsonl.Err.find("histogram"), std::string::npos);

    ASSERT_EQ(text.Status, 0) << text.Err;
    const auto lines = Lines(text.Out);
    // Here rows and summary share standard output: a header and four changes come first, then the
    // summary, so the number of lines is only bounded from below.
    ASSERT_GE(lines.size(), 5u);
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(lines[i].size(), lines[0].size()) << "columns line up: " << lines[i];
    }
    EXPECT_NE(text.Out.find("rate      3125 Hz"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("3125 |#"), std::string::npos) << text.Out;

    ASSERT_EQ(quiet.Status, 0) << quiet.Err;
    // The newline limits the search to lines that end in the word, so the summary may still use it
    // inside a line.
    EXPECT_EQ(quiet.Out.find("counted\n"), std::string::npos) << quiet.Out;
    EXPECT_NE(quiet.Out.find("MIN 3125  MAX 3125"), std::string::npos) << quiet.Out;
    EXPECT_EQ(quiet.Err, "");
}

// Three crates serve the cases: EMUTEST01 with the unit and an LTR11 in slot 2, NOUNIT01 without a
// unit, and SHUT01, which cannot be opened. Cases that name no crate fall to EMUTEST01: slot 3 is
// reported empty there although NOUNIT01 has an LTR11 in its own slot 3.
TEST_F(CheckOnEmulator, FailuresAndBadOptionsEndWithTheirStatusAndNameTheProblem) {
    StartEmulator("{\"crates\": [" + CrateJson("EMUTEST01", true, {2}) + ", " +
                      CrateJson("NOUNIT01", false, {3}) +
                      ", {\"serial\": \"SHUT01\", \"slots\": {\"2\": \"LTR11\"}, \"faults\": "
                      "{\"open_fails\": true}}]}",
                  Speed);
    // One command line with the exit status it must give and a text that standard error must
    // contain.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Kept in one string because the same address goes into the arguments and into the expected
    // message.
    const std::string closed = "127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
    // Status 2 means the command line itself was refused, 3 that the options were accepted but the
    // crate system could not do what they ask. Prescaler 1 with divider 1 shows the border: the
    // option parser lets it through and LTR11_SetADC turns it down, so it ends with 3.
    const std::vector<Case> cases = {
        {{"--server", closed}, 3, "no crate server at " + closed},
        {{"--crate", "NOPE"}, 3, "crate NOPE not found"},
        {{"--slot", "3"}, 3, "slot 3 of crate EMUTEST01 holds no LTR11 (empty)"},
        {{"--slot", "1"}, 3, "slot 1 of crate EMUTEST01 holds no LTR11 (LTR021)"},
        {{"--crate", "NOUNIT01", "--sync", "INT. SEC"}, 3, "crate NOUNIT01 has no LTR021"},
        {{"--crate", "SHUT01"}, 3, "opening crate SHUT01: LTR_Open"},
        {{"--prescaler", "1", "--divider", "1"}, 3, "LTR11_SetADC"},
        {{"--slot", "17"}, 2, "--slot"},
        {{"--sync", "SEC UP"}, 2, "unknown sync type \"SEC UP\""},
        {{"--sync", "7"}, 2, "--sync"},
        {{"--duration", "ten"}, 2, "--duration"},
        {{"--duration", "-5s"}, 2, "--duration"},
        {{"--prescaler", "7"}, 2, "--prescaler"},
        {{"--channels", "0"}, 2, "--channels"},
        {{"--divider", "65538"}, 2, "--divider"},
        {{"--changes", "0"}, 2, "--changes"},
        {{"--format", "xml"}, 2, "--format"},
        {{"--tolerance", "2"}, 2, "--tolerance"},
        {{"--plot", "run.jpg"}, 2, "--plot"},
        {{"--server", "somewhere"}, 2, "--server"},
        {{"--slot", "2", "--all-slots"}, 2, "--all-slots"},
        {{"--json", "--format", "csv"}, 2, "--json"},
        {{"--frobnicate"}, 2, "--frobnicate"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The crate-system cases would measure if they got that far: keep them short.
        args.insert(args.end(), {"--duration", "1s", "--quiet"});
        Child check = [&] {
            std::vector<std::string> full = {SYNCH_CHECK_PATH};
            // A case that brings its own server must put --server first, as only the front
            // argument is looked at; otherwise the emulator's address would be added as well.
            if (c.args.front() != "--server") {
                full.insert(full.end(), {"--server", server_});
            }
            full.insert(full.end(), args.begin(), args.end());
            return Child(full);
        }();
        const int status = check.Wait(std::chrono::seconds(30));
        const std::string err = check.Stderr();
        EXPECT_EQ(status, c.status) << c.args.front() << "\n" << err;
        EXPECT_NE(err.find("ltr11-synch-check: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.message << "\n" << err;
        // Refused options also point to --help and leave standard output empty, so a script
        // reading it gets no partial result.
        if (c.status == 2) {
            EXPECT_NE(err.find("Run with --help for more information."), std::string::npos);
            EXPECT_EQ(check.Stdout(), "");
        }
    }
}

// No emulator is started here: both options have to work without a crate server.
TEST_F(CheckOnEmulator, HelpAndVersionEndWithSuccess) {
    Child help({SYNCH_CHECK_PATH, "--help"});
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(help.Stdout().find("--expect"), std::string::npos);
    EXPECT_NE(help.Stdout().find("Exit status"), std::string::npos);
    // The default server is the one the library fills in, read from it, not a copy.
    testsupport::SetEnvironment("LTR_SERVER", "127.0.0.1:5555");
    Child pointed({SYNCH_CHECK_PATH, "--help"});
    // The child took its copy of the environment when it started, so the variable can be put back
    // before its output is read.
    testsupport::SetEnvironment("LTR_SERVER", "");
    EXPECT_EQ(pointed.Wait(), 0);
    // The help wraps descriptions to the terminal's width: the sentence is read across lines.
    std::string words;
    // Folds each run of spaces and newlines into one space and drops leading ones, so "the one\n
    // the library" becomes "the one the library" and the search below does not depend on where a
    // line was wrapped.
    for (const char c : pointed.Stdout()) {
        if (c != ' ' && c != '\n') {
            words += c;
        } else if (!words.empty() && words.back() != ' ') {
            words += ' ';
        }
    }
    EXPECT_NE(words.find("(default: 127.0.0.1:5555, the one the library fills in)"),
              std::string::npos)
        << pointed.Stdout();
    Child version({SYNCH_CHECK_PATH, "--version"});
    EXPECT_EQ(version.Wait(), 0);
    // rfind with position 0 can match only at the start, so this is a test for a prefix; the same
    // form is used for the svg and jsonl output.
    EXPECT_EQ(version.Stdout().rfind("ltr11-synch-check ", 0), 0u) << version.Stdout();
}

// Each signal gets its own emulator, so the log searched at the end holds one run only. Without
// --changes and with a duration of ten minutes, nothing but the signal ends the run in the time
// the test allows.
TEST_F(CheckOnEmulator, ASignalEndsTheRunWithTheSummarySoFarAndTheModuleStoppedAndClosed) {
    for (const int sig : {SIGINT, SIGTERM}) {
        StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2})), Speed);
        Child check(Command({"--sync", "INT. SEC", "--skip", "1", "--duration", "10m"}));
        // Wait for two counted changes, then interrupt.
        int counted = 0;
        std::string line;
        // ReadLine gives up after its limit, so a silent checker leaves the loop with fewer than
        // two and fails the assertion below instead of hanging the test.
        while (counted < 2 && check.ReadLine(line, std::chrono::seconds(20))) {
            // The header contains "counted" too; its t_s column is what tells it from a counted
            // row.
            counted +=
                line.find("counted") != std::string::npos && line.find("t_s") == std::string::npos;
        }
        ASSERT_EQ(counted, 2) << check.Stdout();
        check.Signal(sig);
        EXPECT_EQ(check.Wait(std::chrono::seconds(30)), 0) << sig << check.Stderr();
        const std::string out = check.Stdout();
        EXPECT_NE(out.find("(interrupted)"), std::string::npos) << out;
        EXPECT_NE(out.find("verdict   pass"), std::string::npos) << out;
        // Standard error is a pipe here: no progress line.
        EXPECT_EQ(check.Stderr(), "");
        // Read after the checker has exited, so that its stop and the closing of its connection
        // can be in the log.
        const std::string log = StopEmulator();
        // The position is kept because the search for "closed" starts from it: a connection closed
        // before the stop must not satisfy the check.
        const auto stop = log.find("stop on EMUTEST01 slot 2");
        ASSERT_NE(stop, std::string::npos) << log;
        // After the stop, the module's connection goes.
        EXPECT_NE(log.find("closed", stop), std::string::npos) << log;
    }
}

// --changes N counts exactly N even when a block carries hundreds of marks (an unpaced stream
// of a mark every 3 words).
TEST_F(CheckOnEmulator, ARunEndsAtExactlyItsChanges) {
    // Speed 0 leaves the stream unpaced. A period of 0.001 s is 3.125 words at 3125 Hz, so the
    // counts cannot all be equal; without --expect the run still ends with 0.
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2}, 0.001)), 0);
    const Result changes = Run({"--sync", "SEC. UP", "--changes", "1000", "--skip", "0",
                                "--duration", "60s", "--json", "--quiet"});
    EXPECT_EQ(changes.Status, 0) << changes.Err;
    const nlohmann::json doc = Json(changes);
    // With --skip 0 both totals must be exactly 1000. A run that finished the block in hand before
    // it stopped would overshoot.
    EXPECT_EQ(doc["counted"], 1000) << changes.Out;
    EXPECT_EQ(doc["changes"], 1000) << changes.Out;
}

// A csv that has no change to give still starts with its header, so a script reads an empty
// table rather than nothing.
TEST_F(CheckOnEmulator, CsvWithoutAChangeStillHasItsHeader) {
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2})), Speed);
    const Result r = Run({"--sync", "NONE", "--duration", "1s", "--format", "csv", "--quiet"});
    EXPECT_EQ(r.Status, 1) << r.Err;
    // The whole of standard output is compared, so a summary or verdict that strayed into it would
    // fail here too.
    EXPECT_EQ(r.Out, "t_s,start,sec,words,counted\n");
}

// The four crates cover the forms a listing takes: known modules, a module id without a name (4660
// is shown as 0x1234), no modules at all, and a crate whose module list cannot be read. That last
// one does not stop the listing or change its status of 0.
TEST_F(CheckOnEmulator, ListShowsEveryCrateWithWhatSitsInItsSlots) {
    StartEmulator("{\"crates\": [" + CrateJson("RACK-A", true, {2, 7}) + ", " +
                      "{\"serial\": \"RACK-B\", \"slots\": {\"3\": \"LTR11\", \"4\": 4660}}, " +
                      "{\"serial\": \"RACK-C\", \"slots\": {}}, " +
                      "{\"serial\": \"RACK-D\", \"slots\": {\"2\": \"LTR11\"}, \"faults\": "
                      "{\"module_list_fails\": true}}]}",
                  Speed);
    const Result json = Run({"--list", "--json"});
    ASSERT_EQ(json.Status, 0) << json.Err;
    // In these nested braces a list whose elements are all pairs starting with a string becomes an
    // object and other lists become arrays. An empty list has to be spelled json::array(), as bare
    // braces would not give one.
    const nlohmann::json expected = {
        {"crates",
         {{{"serial", "RACK-A"},
           {"slots",
            {{{"slot", 1}, {"module", "LTR021"}},
             {{"slot", 2}, {"module", "LTR11"}},
             {{"slot", 7}, {"module", "LTR11"}}}}},
          {{"serial", "RACK-B"},
           {"slots", {{{"slot", 3}, {"module", "LTR11"}}, {{"slot", 4}, {"module", "0x1234"}}}}},
          {{"serial", "RACK-C"}, {"slots", nlohmann::json::array()}},
          {{"serial", "RACK-D"}, {"slots", nlohmann::json::array()}}}}};
    nlohmann::json listed = Json(json);
    // The crate that cannot list its modules is named with the library's status.
    ASSERT_TRUE(listed["crates"][3].contains("error")) << listed.dump();
    EXPECT_NE(listed["crates"][3]["error"].get<std::string>().find("(status -12)"),
              std::string::npos);
    // Only the status in the error text is pinned down. Once it is checked the member is removed,
    // so the rest of the document can be compared as a whole.
    listed["crates"][3].erase("error");
    EXPECT_EQ(listed, expected);

    const Result text = Run({"--list"});
    ASSERT_EQ(text.Status, 0) << text.Err;
    // The last line's reason is cut out of the output itself, from the last ": " on, so this
    // comparison cannot judge it; the status check below does. Two neighbouring empty slots are
    // written "1, 2", longer runs as a range such as 3-6.
    EXPECT_EQ(text.Out, "crate RACK-A\n"
                        "  slot  1  LTR021\n"
                        "  slot  2  LTR11\n"
                        "  slot  7  LTR11\n"
                        "  (slots 3-6, 8-16 empty)\n"
                        "crate RACK-B\n"
                        "  slot  3  LTR11\n"
                        "  slot  4  0x1234\n"
                        "  (slots 1, 2, 5-16 empty)\n"
                        "crate RACK-C\n"
                        "  (slots 1-16 empty)\n"
                        "crate RACK-D\n"
                        "  modules unknown: " +
                            text.Out.substr(text.Out.rfind(": ") + 2));
    EXPECT_NE(text.Out.find("(status -12)\n"), std::string::npos) << text.Out;
}

// Both modules receive the same crate's marks, so each mark must show both slots, none missed, and
// equal word counts. Later runs leave out --sync, which the summary calls "sync as found".
TEST_F(CheckOnEmulator, TwoModulesOfOneCrateSeeTheSameMarksAndCountTheSameWords) {
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2, 7})), Speed);
    const Result r = Run({"--all-slots", "--sync", "INT. SEC", "--changes", "6", "--skip", "2",
                          "--duration", "60s", "--expect", "3125", "--json", "--quiet"});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    const nlohmann::json doc = Json(r);
    ASSERT_EQ(doc["modules"].size(), 2u);
    EXPECT_EQ(doc["modules"][0]["slot"], 2);
    EXPECT_EQ(doc["modules"][1]["slot"], 7);
    for (const auto& m : doc["modules"]) {
        EXPECT_EQ(m["min"], 3125);
        EXPECT_EQ(m["max"], 3125);
        EXPECT_EQ(m["verdict"], "pass");
    }
    const nlohmann::json& table = doc["crate_table"];
    ASSERT_GE(table["marks"].size(), 4u) << table.dump();
    for (const auto& mark : table["marks"]) {
        EXPECT_EQ(mark["seen"], nlohmann::json({2, 7}));
        EXPECT_TRUE(mark["missed"].empty());
        EXPECT_TRUE(mark["counts_agree"].get<bool>());
    }
    // JSON keys are strings, so the slots appear here as "2" and "7", while the seen and missed
    // lists of a mark hold numbers.
    EXPECT_EQ(table["missed"], nlohmann::json({{"2", 0}, {"7", 0}}));
    EXPECT_EQ(doc["verdict"], "pass");

    // The text form: both summaries, the table with a row per mark and the crate's verdict;
    // --summary-only leaves out the table's rows as it leaves out the per-change lines.
    const Result text =
        Run({"--slot", "7", "--slot", "2", "--changes", "4", "--skip", "2", "--quiet"});
    const Result summary = Run({"--slot", "7", "--slot", "2", "--changes", "4", "--skip", "2",
                                "--summary-only", "--quiet"});
    // Counts the lines after the table's title that begin with four numbers: start, sec and one
    // count for each of the two modules. Headings fail at the first number, and a row with
    // something else in a module's column is not counted. Without a table the result is 0.
    const auto table_rows = [](const std::string& out) {
        int rows = 0;
        const auto table = out.find("\ncrate table:");
        if (table == std::string::npos) {
            return rows;
        }
        for (const std::string& line : Lines(out.substr(table + 1))) {
            unsigned start = 0, sec = 0, first = 0, second = 0;
            rows += std::sscanf(line.c_str(), " %u %u %u %u", &start, &sec, &first, &second) == 4;
        }
        return rows;
    };
    for (const Result* r : {&text, &summary}) {
        ASSERT_EQ(r->Status, 0) << r->Out << r->Err;
        EXPECT_NE(r->Out.find("slot 7, sync as found"), std::string::npos) << r->Out;
        EXPECT_NE(r->Out.find("slot 2, sync as found"), std::string::npos) << r->Out;
        // The slots come in the order of the command line, 7 before 2, and not sorted; the column
        // headings checked below follow the same order.
        EXPECT_NE(r->Out.find("\ncrate verdict: pass: slots 7, 2 saw all"), std::string::npos)
            << r->Out;
    }
    EXPECT_NE(text.Out.find("  slot 7    slot 2"), std::string::npos) << text.Out;
    EXPECT_GE(table_rows(text.Out), 4) << text.Out;
    EXPECT_EQ(summary.Out.find("crate table:"), std::string::npos) << summary.Out;
    EXPECT_EQ(summary.Out.find("  slot 7    slot 2"), std::string::npos) << summary.Out;
    EXPECT_EQ(table_rows(summary.Out), 0) << summary.Out;
}

// Interrupted, a run of two modules says so once in the crate's reason, after the modules'
// own findings.
TEST_F(CheckOnEmulator, AnInterruptedRunOfTwoModulesSaysSoOnce) {
    // --expect 1 can never match 3125 words, so both modules fail and have a finding of their own
    // to put before the interruption.
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2, 7})), Speed);
    Child check(Command({"--all-slots", "--sync", "INT. SEC", "--skip", "1", "--expect", "1",
                         "--duration", "10m", "--json", "--quiet"}));
    // Two seconds at ten times real time are about 20 s for the crate, less the start-up, so marks
    // beyond the skipped one have been counted when the signal comes.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    check.Signal(SIGINT);
    // Braces evaluate their elements from left to right, so the wait is over before the two
    // outputs are read.
    const Result r{check.Wait(std::chrono::seconds(30)), check.Stdout(), check.Stderr()};
    EXPECT_EQ(r.Status, 1) << r.Err;
    const std::string reason = Json(r)["reason"].get<std::string>();
    const auto first = reason.find("interrupted");
    ASSERT_NE(first, std::string::npos) << reason;
    EXPECT_EQ(reason.find("interrupted", first + 1), std::string::npos) << reason;
    EXPECT_NE(reason.find("slot 7: "), std::string::npos) << reason;
    // The 2 steps over "; ", so both sides begin at "interrupted". They are equal only if the
    // first mention is also the one that follows the last separator, after the modules' findings.
    EXPECT_EQ(reason.substr(first), reason.substr(reason.rfind("; interrupted after ") + 2))
        << "at the end: " << reason;
}

TEST_F(CheckOnEmulator, RowsOfSeveralModulesStartWithTheSlotInCsvAndJsonl) {
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2, 7})), Speed);
    const Result csv = Run({"--all-slots", "--sync", "INT. SEC", "--changes", "3", "--skip", "1",
                            "--format", "csv", "--quiet"});
    const Result jsonl =
        Run({"--all-slots", "--changes", "3", "--skip", "1", "--format", "jsonl", "--quiet"});

    ASSERT_EQ(csv.Status, 0) << csv.Err;
    const auto rows = Lines(csv.Out);
    // 1 + 2 x (1 skipped + 3 counted) = 9.
    ASSERT_EQ(rows.size(), 9u) << csv.Out; // header, then four changes of each module
    EXPECT_EQ(rows[0], "slot,t_s,start,sec,words,counted");
    // Rows of the two modules may be mixed, so times are gathered by slot and their order is
    // checked within a slot only.
    std::map<unsigned, std::vector<double>> times;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        unsigned slot = 0, start = 0, sec = 0, words = 0;
        double t = 0;
        char counted[8] = {};
        ASSERT_EQ(std::sscanf(rows[i].c_str(), "%u,%lf,%u,%u,%u,%7s", &slot, &t, &start, &sec,
                              &words, counted),
                  6)
            << rows[i];
        times[slot].push_back(t);
    }
    ASSERT_EQ(times.size(), 2u) << csv.Out;
    for (const auto& [slot, t] : times) {
        EXPECT_TRUE(slot == 2 || slot == 7) << slot;
        EXPECT_EQ(t.size(), 4u) << slot;
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end())) << slot; // each module's in its order
    }

    ASSERT_EQ(jsonl.Status, 0) << jsonl.Err;
    std::map<int, int> per_slot;
    for (const std::string& line : Lines(jsonl.Out)) {
        // Checked on the raw text because the parsed object keeps its keys sorted and would not
        // show which one was written first.
        EXPECT_EQ(line.rfind("{\"slot\":", 0), 0u) << line;
        const auto row = nlohmann::json::parse(line);
        ++per_slot[row["slot"].get<int>()];
        EXPECT_TRUE(row["t_s"].is_number_float()) << line;
    }
    EXPECT_EQ(per_slot, (std::map<int, int>{{2, 4}, {7, 4}})) << jsonl.Out;
}

TEST_F(CheckOnEmulator, AModuleWhoseConnectionDropsOrWhoseDataStallsShowsItsMissedMarks) {
    // Once both modules have two seconds of crate time, slot 7 loses its connection, or its data
    // stops for 10 s of crate time, which the module cannot hold: its receive fails while slot 2
    // goes on.
    const std::string crate = CrateJson("EMUTEST01", true, {2, 7});
    // The stall lasts 1 s of real time, which at Speed 10 is the 10 s of crate time.
    for (const std::string fault : {"drop-connections EMUTEST01 7", "stall EMUTEST01 7 1"}) {
        const std::string event = fault;
        StartEmulator(OneCrate(crate), Speed, {"--control", "127.0.0.1:0"});
        Child check(Command({"--all-slots", "--sync", "INT. SEC", "--changes", "10", "--skip", "2",
                             "--duration", "60s", "--json", "--quiet"}));
        // 2 modules x 2 s x 3125 words = 12500 words, so the fault arrives when both are already
        // receiving.
        WaitForWords(2 * 2 * 3125);
        Control(fault);
        Result r;
        r.Status = check.Wait(std::chrono::seconds(90));
        r.Out = check.Stdout();
        r.Err = check.Stderr();
        StopEmulator();
        EXPECT_EQ(r.Status, 3) << event << r.Err;
        EXPECT_NE(r.Err.find("receive failed on slot 7: LTR_Recv"), std::string::npos) << r.Err;
        const nlohmann::json doc = Json(r);
        // The module that goes on must still reach its full 10 changes; the other one's failure
        // may not cut its run short.
        EXPECT_EQ(doc["modules"][0]["verdict"], "pass") << event;
        EXPECT_EQ(doc["modules"][0]["counted"], 10) << event;
        EXPECT_EQ(doc["modules"][1]["verdict"], "error") << event;
        const nlohmann::json& table = doc["crate_table"];
        EXPECT_EQ(table["missed"]["2"], 0) << event;
        const int missed = table["missed"]["7"].get<int>();
        // Slot 2 counted 10 marks after its first 2; slot 7 saw none after about 2 s.
        EXPECT_GE(missed, 4) << table.dump();
        // The total in the table must equal the number of marks whose missed list is exactly slot
        // 7, so the summary and the rows cannot disagree.
        int listed = 0;
        for (const auto& mark : table["marks"]) {
            listed += mark["missed"] == nlohmann::json({7});
        }
        EXPECT_EQ(listed, missed);
        EXPECT_EQ(doc["verdict"], "error") << "the failure outranks the missed marks";
        EXPECT_NE(doc["reason"].get<std::string>().find("slot 7 missed " + std::to_string(missed)),
                  std::string::npos)
            << doc["reason"];
    }
}

TEST_F(CheckOnEmulator, APlotIsWrittenAsPngOrSvg) {
    StartEmulator(OneCrate(CrateJson("EMUTEST01", true, {2}, 0.4, 3)), Speed);
    const std::string dir = UniqueTempPath("synch-check-plot-", "");
    std::filesystem::create_directories(dir);
    for (const std::string name : {"run.png", "run.svg"}) {
        const std::string path = dir + "/" + name;
        const Result r = Run({"--sync", "START UP", "--changes", "6", "--skip", "2", "--expect",
                              "1250", "--summary-only", "--quiet", "--plot", path});
        EXPECT_EQ(r.Status, 1) << r.Err; // the long intervals lie outside
        // Binary mode keeps line endings and the PNG's bytes as they were written.
        std::ifstream file(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
        if (name == "run.png") {
            // The hex escape ends at P, which is no hex digit, so the text is four bytes long.
            EXPECT_EQ(content.substr(0, 4), "\x89PNG") << path;
            EXPECT_GT(content.size(), 10000u);
        } else {
            EXPECT_EQ(content.rfind("<?xml", 0), 0u) << path;
            EXPECT_NE(content.find("<svg"), std::string::npos) << path;
            EXPECT_NE(content.find("EMUTEST01"), std::string::npos);
            // The closing tag and its newline are 7 characters; finding them at the very end shows
            // that the file was written to its end.
            EXPECT_EQ(content.substr(content.size() - 7), "</svg>\n") << "cut short";
        }
        std::remove(path.c_str());
    }
    const Result unwritable = Run({"--changes", "3", "--skip", "1", "--summary-only", "--quiet",
                                   "--plot", dir + "/no/such/dir/run.png"});
    // A plot that cannot be written ends with 2, the status of bad options, and not with the
    // verdict's.
    EXPECT_EQ(unwritable.Status, 2);
    EXPECT_NE(unwritable.Err.find("cannot write the plot"), std::string::npos) << unwritable.Err;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace check_test

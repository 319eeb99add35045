// The option texts a script passes: times, sync types by caption or index, server addresses,
// and what the command line makes of them.
#include "options.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace check {
namespace {

// Bare numbers count as seconds, and blanks around the text are ignored. Zero, negative times, an
// unknown or missing unit and times that are too long all give an empty result, so a caller cannot
// tell from it which of these was wrong.
TEST(Options, Durations) {
    // The times are compared exactly, not within a margin. The fractional rows hold because their
    // results have exact binary values: 1.5h is 1.5 * 3600 = 5400, and 250ms is 0.25.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"30s", 30},          {"5m", 300},        {"1.5h", 5400},      {"250ms", 0.25},
        {"12", 12},           {" 2s ", 2},        {"0", std::nullopt}, {"-3s", std::nullopt},
        {"3x", std::nullopt}, {"", std::nullopt}, {"s", std::nullopt}, {"1e9h", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(ParseDuration(text), seconds) << text;
    }
}

// Case is ignored but punctuation is not: "sec. down" gives 4, while "SEC UP" without its dot
// gives nothing. An index has to be the whole text and lie in 0..6, so "3a" is not read as 3.
TEST(Options, SyncTypesByCaptionInAnyCaseOrByIndex) {
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"NONE", 0},        {"start up", 1},      {"Start Down", 2},    {"SEC. UP", 3},
        {"sec. down", 4},   {"INT. START", 5},    {"int. sec", 6},      {"6", 6},
        {"0", 0},           {"7", std::nullopt},  {"-1", std::nullopt}, {"SEC UP", std::nullopt},
        {"", std::nullopt}, {"3a", std::nullopt},
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(ParseSyncType(text), type) << text;
    }
}

TEST(Options, ServerAddresses) {
    const auto local = ParseServer("127.0.0.1:40711");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->Address, 0x7F000001u);
    EXPECT_EQ(local->Port, 40711);
    EXPECT_EQ(ParseServer("localhost:5")->Address, 0x7F000001u);
    EXPECT_EQ(ParseServer("10.1.2.3:1")->Address, 0x0A010203u);
    EXPECT_EQ(ParseServer("255.0.10.0:1")->Address, 0xFF000A00u);
    // Near misses, mostly with one flaw each: no port, a port outside 1..65535, no host,
    // characters after the port, too few or too many parts, a part above 255, with a leading zero,
    // empty, signed or of four digits. Blanks are refused here, although ParseDuration accepts
    // them around a time.
    for (const char* bad :
         {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:65536", ":40711", "host.example:1", "127.0.0.1:1x",
          "1.2.3:4", "256.0.0.1:1", "01.2.3.4:1", "1.2.3.4.5:1", "1..3.4:1", "1.2.3.-4:1",
          " 1.2.3.4:1", "1.2.3.4 :1", "1.2.3.1000:1"}) {
        EXPECT_FALSE(ParseServer(bad)) << bad;
    }
}

// Puts the program name in front, where argv[0] belongs, so tests list only the arguments. The
// vector is a copy, so the caller's list stays unchanged. No null pointer follows the last
// argument, as it would in main's argv; the count alone marks the end.
ParsedCommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "ltr11-synch-check");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The parse with what it wrote to standard error.
struct Refusal {
    ParsedCommandLine Result;
    std::string Err;
};

// Swaps the buffer behind std::cerr for the duration of the parse. The old one has to be back
// before `err` goes out of scope, or std::cerr would go on writing to a destroyed buffer. The
// stream is shared by the whole process, so anything else written to it meanwhile is captured too.
Refusal ParseCapturingErrors(const std::vector<const char*>& args) {
    std::ostringstream err;
    std::streambuf* const saved = std::cerr.rdbuf(err.rdbuf());
    Refusal r{Parse(args), {}};
    std::cerr.rdbuf(saved);
    r.Err = err.str();
    return r;
}

// A repeated slot keeps its first place and is not sorted: 7, 2, 7 becomes 7, 2. An absent --sync
// leaves SyncType empty, which stays distinct from type 0, "NONE".
TEST(Options, DefaultsAreTheWindowsAndSlotsComeOnceEachInTheirOrder) {
    const ParsedCommandLine none = Parse({});
    ASSERT_TRUE(none.Parsed);
    EXPECT_EQ(none.Parsed->Channels, 1);
    EXPECT_EQ(none.Parsed->Prescaler, 64);
    EXPECT_EQ(none.Parsed->Divider, 74);
    EXPECT_EQ(none.Parsed->Skip, 5);
    EXPECT_DOUBLE_EQ(none.Parsed->DurationS, 30);
    EXPECT_FALSE(none.Parsed->SyncType);
    EXPECT_EQ(none.Parsed->OutputFormat, Format::Text);

    const ParsedCommandLine slots = Parse({"--slot", "7", "--slot", "2", "--slot", "7"});
    ASSERT_TRUE(slots.Parsed);
    EXPECT_EQ(slots.Parsed->Slots, (std::vector<std::int32_t>{7, 2}));
}

// Covers a missing value, values out of range or not numeric, an unknown option and a stray
// argument. `--slot 2` is valid by itself; it is the combination with --list that is refused.
TEST(Options, EveryUsageErrorEndsWithStatusTwo) {
    for (const std::vector<const char*>& args :
         std::vector<std::vector<const char*>>{{"--slot"},
                                               {"--slot", "0"},
                                               {"--expect", "-1"},
                                               {"--skip", "-1"},
                                               {"--list", "--slot", "2"},
                                               {"--channels", "x"},
                                               {"--what"},
                                               {"stray"}}) {
        const ParsedCommandLine r = Parse(args);
        EXPECT_FALSE(r.Parsed) << args.front();
        EXPECT_EQ(r.ExitCode, 2) << args.front();
    }
}

// Text that is no number and a number out of range get different messages, and the value is
// repeated as typed. For --duration the two cases have to be told apart beyond ParseDuration's
// result, which is empty for both "0" and "3x".
TEST(Options, BadNumbersAreNamedInTheOptionsOwnTerms) {
    struct Case {
        std::vector<const char*> args;
        std::string message; // the whole first line of standard error
    };
    // Some rows guard against overflow: the --changes value too long for 64 bits is still reported
    // with all its digits, and 1e999, beyond a double, counts as out of range rather than as no
    // time. A value joined by "=" is reported with a space, as in "--slot 3x".
    const std::vector<Case> cases = {
        {{"--slot", "17"}, "--slot must be 1..16, not 17"},
        {{"--slot", "0"}, "--slot must be 1..16, not 0"},
        {{"--slot", "2", "--slot", "two"}, "--slot two: not a number"},
        {{"--slot=3x"}, "--slot 3x: not a number"},
        {{"--channels", "33"}, "--channels must be 1..32, not 33"},
        {{"--channels", "x"}, "--channels x: not a number"},
        {{"--prescaler", "7"}, "--prescaler must be one of 1, 8, 64, 256, 1024, not 7"},
        {{"--prescaler", "sixty"}, "--prescaler sixty: not a number"},
        {{"--divider", "0"}, "--divider must be 1..65537, not 0"},
        {{"--divider", "65538"}, "--divider must be 1..65537, not 65538"},
        {{"--changes", "0"}, "--changes must be at least 1, not 0"},
        {{"--changes", "-4"}, "--changes must be at least 1, not -4"},
        {{"--changes", "99999999999"}, "--changes must be at most 2147483647, not 99999999999"},
        {{"--changes", "1"
                       "00000000000000000000000"},
         "--changes must be at most 2147483647, not 100000000000000000000000"},
        {{"--changes", "2.5"}, "--changes 2.5: not a whole number"},
        {{"--skip", "-1"}, "--skip must be at least 0, not -1"},
        {{"--expect", "-1"}, "--expect must be at least 0, not -1"},
        {{"--expect", "3125", "--tolerance", "-2"}, "--tolerance must be at least 0, not -2"},
        {{"--expect", "3125", "--tolerance", "1,5"}, "--tolerance 1,5: not a number"},
        {{"--duration", "0"}, "--duration must be more than 0 s and at most 168 h (a week), not 0"},
        {{"--duration", "-5s"},
         "--duration must be more than 0 s and at most 168 h (a week), not -5s"},
        {{"--duration", "169h"},
         "--duration must be more than 0 s and at most 168 h (a week), not 169h"},
        {{"--duration", "1e999"},
         "--duration must be more than 0 s and at most 168 h (a week), not 1e999"},
        {{"--duration", "ten"}, "--duration ten: not a time such as 30s, 5m, 1.5h or 250ms"},
        {{"--duration", "5 parsecs"},
         "--duration 5 parsecs: not a time such as 30s, 5m, 1.5h or 250ms"},
        {{"--sync", "7"},
         "--sync must be 0..6 or a caption, not 7; use one of 0 \"NONE\", 1 "
         "\"START UP\", 2 \"START DOWN\", 3 \"SEC. UP\", 4 \"SEC. DOWN\", 5 "
         "\"INT. START\", 6 \"INT. SEC\""},
    };
    for (const Case& c : cases) {
        const Refusal r = ParseCapturingErrors(c.args);
        EXPECT_FALSE(r.Result.Parsed) << c.message;
        EXPECT_EQ(r.Result.ExitCode, 2) << c.message;
        // Only the first line is compared, so further lines of help may follow it.
        EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), "ltr11-synch-check: " + c.message);
        // No number of the parser's own, such as the largest double as an upper bound.
        EXPECT_EQ(r.Err.find("000000000000000000000000000000"), std::string::npos) << r.Err;
    }
}

// Both ends of a range are included; one step further, such as slot 17, 33 channels or divider
// 65538, is refused in the test above. A leading plus sign and blanks around a number are
// accepted. 168h is 604800 s.
TEST(Options, NumbersAtTheirBoundsAreTaken) {
    const ParsedCommandLine r = Parse(
        {"--slot", "1",         "--slot",   "16",         "--channels",  "32",        "--prescaler",
         "1024",   "--divider", "65537",    "--duration", "168h",        "--changes", "2147483647",
         "--skip", "0",         "--expect", "+3125",      "--tolerance", " 0 "});
    ASSERT_TRUE(r.Parsed);
    EXPECT_EQ(r.Parsed->Slots, (std::vector<std::int32_t>{1, 16}));
    EXPECT_EQ(r.Parsed->Channels, 32);
    EXPECT_EQ(r.Parsed->Prescaler, 1024);
    EXPECT_EQ(r.Parsed->Divider, 65537);
    EXPECT_DOUBLE_EQ(r.Parsed->DurationS, 168 * 3600.0);
    EXPECT_EQ(r.Parsed->Changes, 2147483647);
    EXPECT_EQ(r.Parsed->Skip, 0);
    EXPECT_EQ(r.Parsed->Expect, 3125);
    EXPECT_EQ(r.Parsed->Tolerance, 0);
}

// The value after "=" is cut off before names are compared, so --tolerence=2 still finds
// --tolerance. A name may lack several letters, as --durat does. Since the whole first line is
// compared, a suggestion added to --foo or --frobnicate would fail the test.
TEST(Options, AMistypedOptionNamesTheNearestOne) {
    struct Case {
        std::vector<const char*> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--duraton", "5s"}, "--duraton: unknown option; did you mean --duration?"},
        {{"--slot", "2", "--all-slot"}, "--all-slot: unknown option; did you mean --all-slots?"},
        {{"--jsno"}, "--jsno: unknown option; did you mean --json?"},
        {{"--sumary-only"}, "--sumary-only: unknown option; did you mean --summary-only?"},
        {{"--tolerence=2"}, "--tolerence: unknown option; did you mean --tolerance?"},
        {{"--durat", "5s"}, "--durat: unknown option; did you mean --duration?"},
        // Nothing near enough: no guess.
        {{"--frobnicate"}, "--frobnicate: unknown option"},
        {{"--foo"}, "--foo: unknown option"},
    };
    for (const Case& c : cases) {
        const Refusal r = ParseCapturingErrors(c.args);
        EXPECT_FALSE(r.Result.Parsed) << c.message;
        EXPECT_EQ(r.Result.ExitCode, 2) << c.message;
        EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), "ltr11-synch-check: " + c.message);
    }
    // After "--" a word that looks like an option is an argument, and no option is guessed.
    const Refusal after = ParseCapturingErrors({"--", "--duraton"});
    EXPECT_EQ(after.Result.ExitCode, 2);
    // The same misspelling gets a suggestion in the first row above. Here it is refused as a stray
    // argument, still with status 2, and the text is searched to its end, not just in its first
    // line.
    EXPECT_EQ(after.Err.find("did you mean"), std::string::npos) << after.Err;
}

} // namespace
} // namespace check

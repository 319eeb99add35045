// The option texts a script passes: times, sync types by caption or index, server addresses,
// and what the command line makes of them.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host_port_cases.h"
#include "system/systemhelp.h"
#include "watch/metrics.h"
#include "watch/metricslabels.h"

namespace check {
namespace {

TEST(Options, Durations) {
    // A bare number counts as seconds, and blanks around the text are ignored: "1.5h" is 1.5 x
    // 3600 = 5400. Malformed texts and times out of range give the same empty result, so "3x", "0"
    // and "1e9h" look alike to the caller.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"30s", 30},          {"5m", 300},        {"1.5h", 5400},      {"250ms", 0.25},
        {"12", 12},           {" 2s ", 2},        {"0", std::nullopt}, {"-3s", std::nullopt},
        {"3x", std::nullopt}, {"", std::nullopt}, {"s", std::nullopt}, {"1e9h", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        // The comparison is between optionals, so a refusal expected but not given fails as a
        // wrong number does.
        EXPECT_EQ(ParseDuration(text), seconds) << text;
    }
}

TEST(Options, SyncTypesByCaptionInAnyCaseOrByIndex) {
    // Index 0 is a valid type, so a refusal has to be an empty optional and not a zero. Captions
    // match in any case but need their full stop: "SEC. UP" is 3, while "SEC UP" is refused.
    // Indexes end at 6.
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
    // The lines below dereference the result, so the test stops here if there is none.
    ASSERT_TRUE(local);
    // The first number of the address lands in the highest byte: 127 is 0x7F at the top and the
    // final 1 is the lowest byte.
    EXPECT_EQ(local->Address, 0x7F000001u);
    EXPECT_EQ(local->Port, 40711);
    EXPECT_EQ(ParseServer("localhost:5")->Address, 0x7F000001u);
    EXPECT_EQ(ParseServer("10.1.2.3:1")->Address, 0x0A010203u);
    EXPECT_EQ(ParseServer("255.0.10.0:1")->Address, 0xFF000A00u);
    // The port must be present, within 1..65535 and free of trailing characters. The host must be
    // exactly four numbers of 0..255 without signs, blanks, empty parts or leading zeros.
    // localhost is accepted above, but host.example is not looked up.
    for (const char* bad :
         {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:65536", ":40711", "host.example:1", "127.0.0.1:1x",
          "1.2.3:4", "256.0.0.1:1", "01.2.3.4:1", "1.2.3.4.5:1", "1..3.4:1", "1.2.3.-4:1",
          " 1.2.3.4:1", "1.2.3.4 :1", "1.2.3.1000:1"}) {
        EXPECT_FALSE(ParseServer(bad)) << bad;
    }
}

// The shared table of HOST:PORT texts as --server and --metrics-listen read them.
TEST(Options, HostPortTable) {
    const auto dotted = [](std::uint32_t a, std::uint16_t port) {
        return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
               std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF) + ":" +
               std::to_string(port);
    };
    for (const auto& c : testsupport::kHostPortCases) {
        const std::string text(c.text);
        SCOPED_TRACE('"' + text + '"');
        const auto server = ParseServer(text);
        // A dash in the table stands for a refusal, so accepted and refused texts go through the
        // same comparison.
        EXPECT_EQ(server ? dotted(server->Address, server->Port) : "-", c.server);
        // Text keeps the address as it was typed, even where the parsed form reads differently, as
        // with localhost.
        if (server) {
            EXPECT_EQ(server->Text, text);
        }
        EXPECT_EQ(MetricsListenAddress(text).value_or("-"), c.metrics);
    }
}

// Adds the program name, which the parser expects as the first argument, and drops whatever goes
// to standard output. The vector is taken by value, so the caller's list stays as it was and can
// be reused in messages.
ParsedCommandLine Parse(std::vector<const char*> args, std::ostream& err) {
    args.insert(args.begin(), "ltr11-synch-check");
    std::ostringstream out;
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
}

// For tests that look at the result only; the error text is thrown away.
ParsedCommandLine Parse(std::vector<const char*> args) {
    std::ostringstream err;
    return Parse(std::move(args), err);
}

// The parse with what it wrote to standard error.
struct Refusal {
    ParsedCommandLine Result;
    std::string Err;
};

// The error text is copied once the parse has returned, since the stream is still empty before it.
// That is why Err starts out empty and is filled in afterwards.
Refusal ParseCapturingErrors(const std::vector<const char*>& args) {
    std::ostringstream err;
    Refusal r{Parse(args, err), {}};
    r.Err = err.str();
    return r;
}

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

    // The repeated 7 is dropped and its first position kept, so 7, 2, 7 becomes 7, 2 and is not
    // sorted.
    const ParsedCommandLine slots = Parse({"--slot", "7", "--slot", "2", "--slot", "7"});
    ASSERT_TRUE(slots.Parsed);
    EXPECT_EQ(slots.Parsed->Slots, (std::vector<std::int32_t>{7, 2}));
}

TEST(Options, EveryUsageErrorEndsWithStatusTwo) {
    // The cases cover a missing value, values out of range, two options that exclude each other, a
    // word that is no number, an unknown option and a stray argument.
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

TEST(Options, BadNumbersAreNamedInTheOptionsOwnTerms) {
    struct Case {
        std::vector<const char*> args;
        std::string message; // the whole first line of standard error
    };
    // Three faults are told apart: text that is no number, a fraction where a whole number is
    // needed, and a number outside its bounds. The message quotes the value as typed, so "-5s" and
    // "169h" keep their units. A number too large for 32 bits is still reported against 2147483647
    // rather than wrapped or called no number.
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
        // Each case passes only what is wrong plus the options it depends on. In the case with
        // --slot twice, the good 2 goes unmentioned and the message names only "two".
        const Refusal r = ParseCapturingErrors(c.args);
        EXPECT_FALSE(r.Result.Parsed) << c.message;
        EXPECT_EQ(r.Result.ExitCode, 2) << c.message;
        // Only the first line is compared, so text after it may change freely. Without a newline,
        // find gives npos and substr returns the whole text.
        EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), "ltr11-synch-check: " + c.message);
        // No number of the parser's own, such as the largest double as an upper bound.
        EXPECT_EQ(r.Err.find("000000000000000000000000000000"), std::string::npos) << r.Err;
    }
}

TEST(Options, NumbersAtTheirBoundsAreTaken) {
    // The accepting side of the table above: 16, 32, 65537, 168h and 2147483647 pass here, while
    // 17, 33, 65538, 169h and 99999999999 are refused there. A leading plus and blanks around a
    // number are accepted too.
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

TEST(Options, AMistypedOptionNamesTheNearestOne) {
    struct Case {
        std::vector<const char*> args;
        std::string message;
    };
    // The guess survives a missing letter, two swapped letters and a name cut short: --durat still
    // finds --duration, three letters longer. With --tolerence=2 the message names the option
    // without its value.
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
        // The guess is only a hint in the message. A near miss is refused with status 2 like any
        // other unknown option, and the intended option is not applied.
        const Refusal r = ParseCapturingErrors(c.args);
        EXPECT_FALSE(r.Result.Parsed) << c.message;
        EXPECT_EQ(r.Result.ExitCode, 2) << c.message;
        EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), "ltr11-synch-check: " + c.message);
    }
    // After "--" a word that looks like an option is an argument, and no option is guessed.
    const Refusal after = ParseCapturingErrors({"--", "--duraton"});
    // The word is still refused, because the program takes no plain arguments.
    EXPECT_EQ(after.Result.ExitCode, 2);
    EXPECT_EQ(after.Err.find("did you mean"), std::string::npos) << after.Err;
}

} // namespace
} // namespace check

namespace check {
namespace {

// --watch's options alone and beside the fixed run's, each refusal in its own words.
TEST(WatchOptions, RefusalsNameWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        // Empty where the wording is not fixed by this test; then only the refusal and its status
        // are checked.
        std::string message;
    };
    // The cases run from fixed-run options that --watch refuses, through options that need
    // --watch, to bad values. Bucket bounds must strictly ascend, so the second 3125 in
    // 3000,3125,3125 is refused. With --expect, --buckets is refused even when its list is good,
    // since the bounds then come from the expected count.
    const std::vector<Case> cases = {
        {{"--watch", "--json"}, "--watch takes no --json"},
        {{"--watch", "--changes", "5"}, "--watch takes no --changes"},
        {{"--watch", "--plot", "a.svg"}, "--watch takes no --plot"},
        {{"--watch", "--summary-only"}, "--watch takes no --summary-only"},
        {{"--watch", "--format", "csv"}, "--watch writes --format text or jsonl, not csv"},
        {{"--every-change"}, "--every-change needs --watch"},
        {{"--report-every", "5s"}, "--report-every needs --watch"},
        {{"--buckets", "1,2"}, "--buckets needs --watch"},
        {{"--watch", "--report-every", "0"},
         "--report-every must be more than 0 s and at most 168 h (a week), not 0"},
        {{"--watch", "--buckets", "3000,3125,3125"}, "--buckets must ascend: 3125 follows 3125"},
        {{"--watch", "--buckets", "3000,x"}, "--buckets x: not a number"},
        {{"--watch", "--buckets", "-1"}, "--buckets must be at least 0, not -1"},
        {{"--watch", "--expect", "3125", "--buckets", "1,2"},
         "--buckets: with --expect the histogram's bounds follow the expected count"},
        {{"--watch", "--metrics-listen", "host.example:9100"},
         "--metrics-listen: \"host.example:9100\" is no IPv4 HOST:PORT, :PORT or PORT such as "
         "127.0.0.1:9464"},
        {{"--watch", "--metrics-listen", "127.0.0.1:65536"},
         "--metrics-listen: \"127.0.0.1:65536\" is no IPv4 HOST:PORT, :PORT or PORT such as "
         "127.0.0.1:9464"},
        {{"--config", "/nonexistent/rack.conf"}, ""},
    };
    for (const Case& c : cases) {
        const Refusal r = ParseCapturingErrors(c.args);
        EXPECT_FALSE(r.Result.Parsed) << c.message;
        EXPECT_EQ(r.Result.ExitCode, 2) << c.message;
        // The missing configuration file has no expected text here.
        if (!c.message.empty()) {
            EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')), "ltr11-synch-check: " + c.message);
        }
    }
}

TEST(WatchOptions, TakenWithTheirDefaults) {
    const ParsedCommandLine plain = Parse({"--watch"});
    ASSERT_TRUE(plain.Parsed);
    EXPECT_TRUE(plain.Parsed->Watch);
    // DurationS has a default of 30 even when no time was given, so code that wants to know
    // whether the watch should end must look at this flag.
    EXPECT_FALSE(plain.Parsed->DurationGiven); // until stopped
    EXPECT_DOUBLE_EQ(plain.Parsed->ReportEveryS, 60);
    EXPECT_FALSE(plain.Parsed->MetricsListen);
    EXPECT_TRUE(plain.Parsed->Buckets.empty());

    // Every value differs from its default, so an option that was parsed but not stored would
    // show. Times arrive in seconds: 1h as 3600 and 10s as 10.
    const ParsedCommandLine full =
        Parse({"--watch", "--duration", "1h", "--report-every", "10s", "--every-change", "--format",
               "jsonl", "--buckets", "3000,3125,3250"});
    ASSERT_TRUE(full.Parsed);
    EXPECT_TRUE(full.Parsed->DurationGiven);
    EXPECT_DOUBLE_EQ(full.Parsed->DurationS, 3600);
    EXPECT_DOUBLE_EQ(full.Parsed->ReportEveryS, 10);
    EXPECT_TRUE(full.Parsed->EveryChange);
    EXPECT_EQ(full.Parsed->OutputFormat, Format::Jsonl);
    EXPECT_EQ(full.Parsed->Buckets, (std::vector<double>{3000, 3125, 3250}));
}

// Where the build serves metrics, the address is filled in to bind; elsewhere (Windows) the
// option is refused before anything starts, with the reason.
TEST(WatchOptions, MetricsListenIsBoundOnLoopbackUnlessAHostIsGiven) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"0", "127.0.0.1:0"},
        {":9464", "127.0.0.1:9464"},
        {"localhost:9464", "127.0.0.1:9464"},
        {"0.0.0.0:9464", "0.0.0.0:9464"},
        {"10.1.2.3:1", "10.1.2.3:1"},
    };
    for (const auto& [given, bound] : cases) {
        const Refusal r = ParseCapturingErrors({"--watch", "--metrics-listen", given});
        // The same input is checked on every build. Which outcome is right depends on whether this
        // build serves metrics.
        if (MetricsAvailable()) {
            ASSERT_TRUE(r.Result.Parsed) << given << r.Err;
            EXPECT_EQ(r.Result.Parsed->MetricsListen, bound) << given;
        } else {
            EXPECT_FALSE(r.Result.Parsed) << given;
            EXPECT_EQ(r.Result.ExitCode, 2) << given;
            // The reason comes from the function the program offers for it, so the test holds
            // whatever that text says on a given system.
            EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')),
                      std::string("ltr11-synch-check: --metrics-listen: ") +
                          MetricsUnavailableReason());
        }
    }
}

// The help offers what this system's build serves and names its own stop requests; the
// metrics options hidden from it are refused with the reason, not taken for typos.
TEST(WatchOptions, TheHelpSpeaksOfThisSystem) {
    // The parser is called directly here, because the Parse helpers above discard standard output,
    // where the help is written.
    std::vector<const char*> args{"ltr11-synch-check", "--help"};
    std::ostringstream out;
    std::ostringstream err;
    const ParsedCommandLine help =
        ParseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    EXPECT_EQ(help.ExitCode, 0);
    // The sentences as they read, across the lines they are wrapped at.
    std::string text;
    // Each line break becomes a blank, and blanks after a blank are skipped. A sentence wrapped as
    // "until", newline, four blanks, "stopped" therefore reads "until stopped", and the searches
    // below do not depend on where the help wraps.
    for (const char c : out.str()) {
        if ((c == ' ' || c == '\n') && !text.empty() && text.back() == ' ') {
            continue;
        }
        text += c == '\n' ? ' ' : c;
    }
    // The expected phrase is built from the system's own description, so the test names no
    // particular signal or key.
    const std::string stop = std::string("(") + ThisSystemHelp().StopRequests + ")";
    EXPECT_NE(text.find("Watch until stopped " + stop), std::string::npos) << text;
    EXPECT_NE(text.find("after a stop signal " + stop), std::string::npos) << text;
    // Runs only where the system's stop requests do not mention SIGTERM. There the help must not
    // contain "SIG" anywhere.
    if (std::string(ThisSystemHelp().StopRequests).find("SIGTERM") == std::string::npos) {
        EXPECT_EQ(text.find("SIG"), std::string::npos) << "no signal of another system: " << text;
    }
    for (const char* option : {"--metrics-listen", "--buckets", "metrics address"}) {
        // Compares two truth values: each text must appear when metrics are served and must be
        // absent when they are not.
        EXPECT_EQ(text.find(option) != std::string::npos, MetricsAvailable()) << option;
    }
    // No blank line is left where the hidden options' group would be.
    EXPECT_EQ(out.str().find("\n\n\n"), std::string::npos) << out.str();
}

// A rack's file: every option by its long name, the command line over it, and an unknown key
// refused as an unknown option is.
TEST(WatchOptions, ConfigFileOptions) {
    // Kept in a named string because the argument list holds a pointer into it, and because the
    // message for an unknown key quotes it.
    const std::string path = testing::TempDir() + "synch-check-options.conf";
    // Writes the text to the file, parses with --config ahead of the extra arguments, and removes
    // the file again. Each call replaces the content, so the cases do not affect one another.
    const auto parse_with = [&](const std::string& text, std::vector<const char*> more) {
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before the parser opens the file. Binary mode keeps the line ends as given on every
        // system.
        std::ofstream(path, std::ios::binary) << text;
        more.insert(more.begin(), {"--config", path.c_str()});
        Refusal r = ParseCapturingErrors(more);
        std::remove(path.c_str());
        return r;
    };
    // Values take the same forms as on the command line: the caption "SEC. UP" becomes 3 and "5m"
    // becomes 300 seconds. An array stands for a repeated option, so [2, 7] gives two slots.
    const Refusal toml = parse_with("watch = true\nslot = [2, 7]\nsync = \"SEC. UP\"\n"
                                    "expect = 3125\ntolerance = 2\nreport-every = \"5m\"\n",
                                    {});
    ASSERT_TRUE(toml.Result.Parsed) << toml.Err;
    EXPECT_TRUE(toml.Result.Parsed->Watch);
    EXPECT_EQ(toml.Result.Parsed->Slots, (std::vector<std::int32_t>{2, 7}));
    EXPECT_EQ(toml.Result.Parsed->SyncType, 3);
    EXPECT_EQ(toml.Result.Parsed->Expect, 3125);
    EXPECT_EQ(toml.Result.Parsed->Tolerance, 2);
    EXPECT_DOUBLE_EQ(toml.Result.Parsed->ReportEveryS, 300);

    // The same options in INI form, under a section and with 1 for true. The slot from the command
    // line replaces the file's 4 instead of joining it, while the crate, given only in the file,
    // is kept.
    const Refusal ini =
        parse_with("[default]\nwatch=1\nslot=4\ncrate=EMU000001\n", {"--slot", "5"});
    ASSERT_TRUE(ini.Result.Parsed) << ini.Err;
    EXPECT_EQ(ini.Result.Parsed->Slots, (std::vector<std::int32_t>{5}));
    EXPECT_EQ(ini.Result.Parsed->Crate, "EMU000001");

    // The file's values are checked as the command line's are.
    const Refusal bad = parse_with("watch = true\nslot = 17\n", {});
    // The message names --slot with its dashes although the file says slot, so one wording serves
    // both sources.
    EXPECT_EQ(bad.Result.ExitCode, 2);
    EXPECT_EQ(bad.Err.substr(0, bad.Err.find('\n')),
              "ltr11-synch-check: --slot must be 1..16, not 17");
    // The unknown key is on the second line of the text, hence the :2 after the path. The
    // suggestion is "slot" without dashes, the form a key takes in the file.
    const Refusal unknown = parse_with("watch = true\nslots = 2\n", {});
    EXPECT_FALSE(unknown.Result.Parsed);
    EXPECT_EQ(unknown.Result.ExitCode, 2);
    EXPECT_EQ(unknown.Err.substr(0, unknown.Err.find('\n')),
              "ltr11-synch-check: " + path +
                  ":2: unknown key slots (TOML keys are the long options without their dashes); "
                  "did you mean slot?");
}

// The annotated example the packages ship is read as it says.
TEST(WatchOptions, TheShippedExampleConfiguration) {
    // The path of the example comes from the CHECK_CONF_EXAMPLE macro. --watch is also given on
    // the command line.
    const Refusal r = ParseCapturingErrors({"--watch", "--config", CHECK_CONF_EXAMPLE});
    if (!MetricsAvailable()) {
        // Its metrics-listen is refused where the build serves none, with the reason.
        EXPECT_EQ(r.Result.ExitCode, 2);
        EXPECT_EQ(r.Err.substr(0, r.Err.find('\n')),
                  std::string("ltr11-synch-check: --metrics-listen: ") +
                      MetricsUnavailableReason());
        // The refusal leaves no parsed options, so there is nothing to compare on such a build.
        return;
    }
    ASSERT_TRUE(r.Result.Parsed) << r.Err;
    // Refers into r, which must therefore outlive the checks below.
    const Options& o = *r.Result.Parsed;
    // From here on the checks repeat the values of the example file, so a change to one of those
    // settings there has to be made here as well. The sync type is compared as its index: 3 is
    // "SEC. UP".
    EXPECT_EQ(o.Server->Text, "127.0.0.1:40711");
    EXPECT_EQ(o.Crate, "EMU000001");
    EXPECT_EQ(o.Slots, (std::vector<std::int32_t>{2, 7}));
    EXPECT_EQ(o.SyncType, 3);
    EXPECT_EQ(o.Channels, 1);
    EXPECT_EQ(o.Prescaler, 64);
    EXPECT_EQ(o.Divider, 74);
    EXPECT_EQ(o.Expect, 3125);
    EXPECT_EQ(o.Tolerance, 1);
    EXPECT_DOUBLE_EQ(o.ReportEveryS, 60);
    EXPECT_EQ(o.OutputFormat, Format::Text);
    EXPECT_EQ(o.MetricsListen, "127.0.0.1:9711");
}

} // namespace
} // namespace check

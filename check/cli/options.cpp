/*
 * Turns the command line, and a file named with --config, into one checked Options value or an
 * exit code with its message already written. CLI11 does the parsing, but most values arrive as
 * plain text in OptionTexts and are converted afterwards, numbers first and then words and
 * addresses. A table of refusals then tests combinations that cannot go together. The first
 * problem found at any stage ends the run, so the order of the stages and of the checks within
 * them decides which message a user sees. Options holds the defaults before parsing, and only
 * options that were given overwrite them.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <string_view>

#include "cli/optionvalues.h"
#include "cli/programinfo.h"
#include "moduleconfig.h"
#include "ratesettings.h"
#include "report/asciitext.h"
#include "synctest/configfile.h"
#include "synctest/helpformatter.h"
#include "synctest/hostport.h"
#include "synctest/optionhint.h"
#include "system/systemhelp.h"
#include "targets/crateaccess.h"
#include "timemarkstats.h"
#include "watch/buckets.h"
#include "watch/metrics.h"
#include "watch/metricslabels.h"

namespace check {

namespace {

constexpr std::int32_t FirstSlot = 1;
constexpr std::int32_t LastSlot = 16;

// A name before the ending, and the ending of a format the plot is written in.
bool PlotNameValid(const std::string& path) {
    // The length test asks for at least one character before the four of the ending: "a.png"
    // passes, ".png" alone does not.
    return path.size() > 4 &&
           (EndsWithIgnoringCase(path, ".png") || EndsWithIgnoringCase(path, ".svg"));
}

// Built from the caption table, so the help and the error messages list the same indexes and
// captions that ParseSyncType accepts.
std::string SyncChoices() {
    std::string text;
    for (std::size_t i = 0; i < SyncTypeCaptions.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" +
                std::string(SyncTypeCaptions[i]) + "\"";
    }
    return text;
}

// Keeps the order of PrescalerTable, the same table ReadNumbers checks the value against.
std::string PrescalerChoices() {
    std::string text;
    for (const std::int32_t p : PrescalerTable) {
        text += (text.empty() ? "" : ", ") + std::to_string(p);
    }
    return text;
}

// Usage errors are reported the GNU way and always end with exit status 2, whatever code the
// parser would have given.
int UsageError(std::ostream& err, const std::string& message) {
    // Only writes and returns the status; callers have to return it themselves to end the run.
    err << ProgramName << ": " << message << "\n"
        << "Run with --help for more information.\n";
    return 2;
}

// A sync index outside 0..6 is named as a range, anything else as an unknown caption.
std::string SyncTypeError(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    std::int64_t index = 0;
    const auto [rest, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), index);
    // A number too long for 64 bits gives result_out_of_range, not invalid_argument, and still
    // consumes its digits. So 99999999999999999999 is reported as out of range, while "3x" leaves
    // a rest and is reported as an unknown caption.
    if (!trimmed.empty() && rest == trimmed.data() + trimmed.size() &&
        error != std::errc::invalid_argument) {
        return "--sync must be 0.." + std::to_string(SyncTypeCaptions.size() - 1) +
               " or a caption, not " + trimmed + "; use one of " + SyncChoices();
    }
    return "--sync: unknown sync type \"" + text + "\"; use one of " + SyncChoices();
}

} // namespace

// Keeps only the value; the sentence that says what was wrong is dropped. ReadNumbers calls
// Duration itself because it needs that sentence.
std::optional<double> ParseDuration(const std::string& text) {
    return Duration("--duration", text).Value;
}

// Captions are tried before indexes, both on the trimmed text, so " 3 " means index 3. Anything
// else gives nullopt, and SyncTypeError words the reason.
std::optional<std::int32_t> ParseSyncType(const std::string& given) {
    // Only the given text is raised to upper case, so a caption in the table has to be upper case
    // already to be matched.
    const std::string text = AsciiUpper(Trimmed(given));
    for (std::size_t i = 0; i < SyncTypeCaptions.size(); ++i) {
        if (text == SyncTypeCaptions[i]) {
            return static_cast<std::int32_t>(i);
        }
    }
    std::int32_t index = -1;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    // The whole text must be the number: "3x" stops early and is refused. "-1" parses but fails
    // the range test.
    if (error == std::errc() && rest == text.data() + text.size() && !text.empty() && index >= 0 &&
        index < static_cast<std::int32_t>(SyncTypeCaptions.size())) {
        return index;
    }
    return std::nullopt;
}

// Accepts a dotted quad or the word localhost, and looks up no other names. The original text is
// kept beside the numeric address.
std::optional<ServerEndpoint> ParseServer(const std::string& text) {
    std::uint32_t address = 0;
    synctest::HostPortRules rules;
    // Called by ParseHostPort to judge the host part; it also leaves the parsed address in the
    // local variable, which saves parsing the quad a second time below.
    rules.host = [&address](std::string& host) {
        const auto quad = synctest::ParseDottedQuad(host == "localhost" ? "127.0.0.1" : host);
        address = quad.value_or(0);
        return quad.has_value();
    };
    const synctest::HostPortResult parsed = synctest::ParseHostPort(text, rules);
    // The address may already be set when the port is bad, so it is used only after the whole text
    // has been accepted.
    if (!parsed.value) {
        return std::nullopt;
    }
    return ServerEndpoint{address, parsed.value->port, text};
}

namespace {

// The values as the command line gives them: the numbers are read as text and checked after
// parsing, so that a bad one is reported in the option's own terms rather than in the parser's.
struct OptionTexts {
    // A list because --slot may be repeated; the texts are checked one by one in ReadNumbers.
    std::vector<std::string> Slots;
    std::string Sync;
    std::string Channels;
    std::string Prescaler;
    std::string Divider;
    std::string Duration;
    std::string Changes;
    std::string Skip;
    std::string Server;
    // Needed for a run without --format; ReadWords maps the word to the enum.
    std::string Format = "text";
    std::string Expect;
    std::string Tolerance;
    std::string ReportEvery;
    std::string Metrics;
    std::string Buckets;
};

void DeclareProgram(CLI::App& app) {
    synctest::cli::ConfigureHelp(app, std::string(ProgramName) + " " + std::string(ProgramVersion));
    // The status texts repeat what the program returns, so a changed exit code has to be changed
    // here too. The line for status 3 under --watch appears only where the system offers the
    // metrics options.
    app.footer("Exit status:\n"
               "  0  pass\n"
               "  1  fail: a count outside the expected band, no change counted, or data that "
               "stopped or fell short of the rate\n"
               "  2  usage error (also a --plot path that cannot be written, refused before the "
               "run)\n"
               "  3  crate-system failure, \"verdict\": \"error\" (the step and the library "
               "status are named on standard error)\n"
               "  4  the report or the plot could not be written (a full disk, a closed pipe, "
               "standard output or error closed at the start, lines dropped because their reader "
               "did not keep up during the run), whatever the verdict\n"
               "With --watch:\n"
               "  0  after a stop signal (" +
               std::string(ThisSystemHelp().StopRequests) +
               ") or --duration (faults are "
               "counted, not an exit)\n"
               "  2  usage error\n" +
               std::string(ThisSystemHelp().MetricsOptions
                               ? "  3  the metrics address could not be listened on\n"
                               : "") +
               "  4  standard output could not be written, or lines of it were dropped");
}

// The help lists the options in the order they are declared: what to act on, how to acquire,
// what to expect and write, then the watch's.
void DeclareTargetOptions(CLI::App& app, Options& o, OptionTexts& t) {
    // Flags and free text such as the crate serial are bound straight to Options, as there is
    // nothing to convert. Values that need a check of their own go to OptionTexts.
    app.add_flag("--list", o.List, "List the crates the server knows and what sits in each slot");
    app.add_flag("--json", o.Json, "Print one JSON document (the listing or the summary) only");
    app.add_option("--crate", o.Crate, "Crate serial (default: the first crate listed)")
        ->option_text("SERIAL");
    auto* slot = app.add_option("--slot", t.Slots,
                                "LTR11 slot 1..16; repeat for several modules at once (default: "
                                "the crate's first LTR11)")
                     ->type_name("N")
                     ->option_text("N");
    auto* all_slots = app.add_flag("--all-slots", o.AllSlots, "Every LTR11 of the crate at once");
    // The parser itself refuses the two together, in either order, so Refusals has no row for this
    // pair.
    slot->excludes(all_slots);
    app.add_option("--sync", t.Sync,
                   "Set the crate's sync type first: a caption (any case) or its index: " +
                       SyncChoices() + " (default: leave the crate's type as it is)")
        ->option_text("NAME|0..6");
}

// The ranges named here are only help text. ReadNumbers enforces them from the same constants, so
// both follow when a limit changes.
void DeclareAcquisitionOptions(CLI::App& app, OptionTexts& t) {
    app.add_option("--channels", t.Channels,
                   "Channel count " + std::to_string(MinChannels) + ".." +
                       std::to_string(MaxChannels) +
                       " (default: " + std::to_string(DefaultChannels) + ")")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--prescaler", t.Prescaler,
                   "ADC clock prescaler: " + PrescalerChoices() +
                       " (default: " + std::to_string(DefaultPrescaler) + ")")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--divider", t.Divider,
                   "ADC clock divider " + std::to_string(MinDivider) + ".." +
                       std::to_string(MaxDivider) + " (default: " + std::to_string(DefaultDivider) +
                       ")")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--duration", t.Duration,
                   "How long to measure: 30s, 5m, 1h, at most 168h (default: 30s; with --watch: "
                   "until stopped)")
        ->type_name("TIME")
        ->option_text("TIME");
    app.add_option("--changes", t.Changes,
                   "Stop after this many counted changes (with --duration, whichever comes "
                   "first)")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--skip", t.Skip,
                   "Changes at the start left out of MIN/MAX and the verdict (default: 5)")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--server", t.Server,
                   "Crate server address (default: " + LibraryDefaultServer() +
                       ", the one the library fills in)")
        ->option_text("HOST:PORT");
}

void DeclareReportOptions(CLI::App& app, Options& o, OptionTexts& t) {
    // The parser checks this word, so ReadWords can treat whatever is neither csv nor jsonl as
    // text.
    app.add_option("--format", t.Format, "Per-change lines: text, csv or jsonl (default: text)")
        ->check(CLI::IsMember({"text", "csv", "jsonl"}))
        ->option_text("FORMAT");
    app.add_flag("--summary-only", o.SummaryOnly,
                 "Print no per-change lines and no crate table rows");
    // The pointer is kept so that --tolerance can depend on it: a tolerance without an expected
    // count is refused while parsing.
    auto* expect = app.add_option("--expect", t.Expect, "Expected words between mark changes")
                       ->type_name("N")
                       ->option_text("N");
    app.add_option("--tolerance", t.Tolerance,
                   "Allowed distance from --expect, in words (default: 0)")
        ->needs(expect)
        ->type_name("N")
        ->option_text("N");
    app.add_option("--plot", o.Plot,
                   "Draw the counts and their histogram into FILE.png or FILE.svg")
        ->option_text("FILE");
    app.add_flag("-q,--quiet", o.Quiet, "No progress line on a terminal");
}

// These options are declared without a link to --watch; Refusals reports the ones given without
// it.
void DeclareWatchOptions(CLI::App& app, Options& o, OptionTexts& t) {
    app.add_flag("--watch", o.Watch,
                 "Watch until stopped (" + std::string(ThisSystemHelp().StopRequests) +
                     ") or --duration: faults are counted "
                     "and the "
                     "module reopened, a line per module every --report-every, each change outside "
                     "the band as it comes; exit status 0");
    app.add_option("--report-every", t.ReportEvery,
                   "With --watch: a line per module this often (default: 1m)")
        ->type_name("TIME")
        ->option_text("TIME");
    app.add_flag("--every-change", o.EveryChange, "With --watch: a line for every change as well");
    app.add_option("--metrics-listen", t.Metrics,
                   "With --watch: serve Prometheus metrics at http://HOST:PORT/metrics (a port "
                   "alone: on 127.0.0.1; port 0: a free one, printed as \"metrics on HOST:PORT\")")
        ->option_text("HOST:PORT");
    app.add_option("--buckets", t.Buckets,
                   "With --watch and without --expect: the metrics histogram's upper bounds in "
                   "words, ascending (default: no histogram)")
        ->option_text("N,N,...");
    // Both options stay declared on such a system, so the parser still knows them and Refusals can
    // answer with a reason instead of an unknown-option error.
    if (!ThisSystemHelp().MetricsOptions) {
        // Out of the help: --metrics-listen given is refused with the reason, --buckets shapes
        // only the metrics.
        app.get_option("--metrics-listen")->group("");
        app.get_option("--buckets")->group("");
    }
}

// Values from the file are stored as results of the same options, so app.count sees them and the
// later checks and refusals apply to them as to typed ones.
void DeclareConfigFile(CLI::App& app) {
    app.set_config("--config", "",
                   "Read options from FILE (INI or TOML: one option a line, name = value, "
                   "without the dashes); the command line overrides it")
        ->option_text("FILE");
    // A mistyped key in a rack's file would otherwise be dropped unseen.
    app.allow_config_extras(CLI::config_extras_mode::error);
    // Its mistakes said at their lines (synctest/configfile.h).
    app.config_formatter(std::make_shared<synctest::cli::ConfigFileReader>(app));
}

// nullopt when the command line parsed; otherwise the exit code of a run that ends here (help,
// version or a usage error, already written).
std::optional<int> RunParser(CLI::App& app, int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
    // The order of the handlers matters. CLI11's help, version, config and extras exceptions all
    // derive from ParseError, so putting that one first would turn --help into a usage error with
    // status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << "\n";
        return 0;
    } catch (const synctest::cli::ConfigFileError& e) {
        return UsageError(err, e.what());
    } catch (const CLI::ConfigError& e) {
        // CLI11 names the key but not the file it read.
        const CLI::Option* config = app.get_config_ptr();
        // Takes the last file named, and leaves the name blank when the option is missing or has
        // no result.
        const std::string file =
            config != nullptr && !config->results().empty() ? config->results().back() : "";
        return UsageError(err, "--config " + file + ": " + e.what() +
                                   " (the keys are the long options without dashes, "
                                   "in no section or [default])");
    } catch (const CLI::ExtrasError& e) {
        // Skips the program name. The min keeps the range valid when argc is 0, where argv + 1
        // would lie past the end.
        const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
        // Prefers the text made from the full argument list and falls back on CLI11's own message
        // when there is none.
        return UsageError(err, synctest::cli::UnknownOptionText(app, arguments).value_or(e.what()));
    } catch (const CLI::ParseError& e) {
        return UsageError(err, e.what());
    }
    return std::nullopt;
}

// The numbers given, in this order; the first bad one ends the reading, its sentence returned.
std::string ReadNumbers(const CLI::App& app, const OptionTexts& t, Options& o) {
    // Shared by the helpers below and doubling as the stop sign: once it holds a sentence, the
    // remaining reads do nothing, so the first error is the one returned.
    std::string error;
    // False after an error even for an option that was given, which is what makes the later calls
    // harmless.
    const auto given = [&](const char* name) { return error.empty() && app.count(name) > 0; };
    // A value that failed leaves its target as it was. The error is assigned either way, and a
    // good value is expected to bring a blank one.
    const auto take = [&error](auto value, auto& into) {
        if (value.Value) {
            into = *value.Value;
        }
        error = value.Error;
    };
    // The target is a template parameter, so one helper serves both the local slot number and the
    // fields of Options.
    const auto whole = [&](const char* name, const std::string& text, std::int32_t min,
                           std::int32_t max, auto& into) {
        if (given(name)) {
            take(WholeNumber(name, text, min, max), into);
        }
    };
    constexpr std::int32_t Unbounded = std::numeric_limits<std::int32_t>::max();
    // The loop runs on after a bad slot but adds nothing more: 3, 99, 5 leaves only 3 in the list,
    // and the message is about 99.
    for (const std::string& text : t.Slots) {
        std::int32_t value = 0;
        whole("--slot", text, FirstSlot, LastSlot, value);
        if (error.empty()) {
            o.Slots.push_back(value);
        }
    }
    whole("--channels", t.Channels, MinChannels, MaxChannels, o.Channels);
    // Checked against a table and not a range, because only certain prescalers exist.
    if (given("--prescaler")) {
        take(OneOf("--prescaler", t.Prescaler, PrescalerTable), o.Prescaler);
    }
    whole("--divider", t.Divider, MinDivider, MaxDivider, o.Divider);
    if (given("--duration")) {
        // Set before the text is checked; a bad duration still ends the run through the returned
        // error.
        o.DurationGiven = true;
        take(Duration("--duration", t.Duration), o.DurationS);
    }
    if (given("--report-every")) {
        take(Duration("--report-every", t.ReportEvery), o.ReportEveryS);
    }
    if (given("--buckets")) {
        take(ParseBuckets(t.Buckets), o.Buckets);
    }
    // At least one change is required here, while --skip, --expect and --tolerance accept 0 as a
    // real value.
    whole("--changes", t.Changes, 1, Unbounded, o.Changes);
    whole("--skip", t.Skip, 0, Unbounded, o.Skip);
    whole("--expect", t.Expect, 0, Unbounded, o.Expect);
    whole("--tolerance", t.Tolerance, 0, Unbounded, o.Tolerance);
    return error;
}

// The values given as words and addresses, after the numbers; the first bad one's sentence, or
// an empty text.
std::string ReadWords(const CLI::App& app, const OptionTexts& t, Options& o) {
    // The count is tested too, so that --sync given with a blank text is refused instead of
    // passing as not given.
    if (!t.Sync.empty() || app.count("--sync") > 0) {
        o.SyncType = ParseSyncType(t.Sync);
        if (!o.SyncType) {
            return SyncTypeError(t.Sync);
        }
    }
    // Without the option o.Server stays unset here; no default address is filled in at this point.
    if (app.count("--server") > 0) {
        o.Server = ParseServer(t.Server);
        if (!o.Server) {
            return "--server: \"" + t.Server + "\" is no IPv4 HOST:PORT such as 127.0.0.1:40711";
        }
    }
    o.OutputFormat = t.Format == "csv"     ? Format::Csv
                     : t.Format == "jsonl" ? Format::Jsonl
                                           : Format::Text;
    // Looks at the name only; nothing is opened or created here.
    if (o.Plot && !PlotNameValid(*o.Plot)) {
        return "--plot: \"" + *o.Plot + "\" names no .png or .svg file";
    }
    // An unreadable address is not reported here. MetricsListen stays empty and Refusals says so,
    // which keeps that message behind the one for --json with --format.
    if (app.count("--metrics-listen") > 0) {
        o.MetricsListen = MetricsListenAddress(t.Metrics);
    }
    return "";
}

// A command line the options refuse together, and the sentence that says why.
struct Refusal {
    // Evaluated when the row is built, so the table is a snapshot of the options as they were
    // read.
    bool Applies;
    std::string Message;
};

// In the order they are checked: the first that applies is the one reported.
std::vector<Refusal> Refusals(const CLI::App& app, const OptionTexts& t, const Options& o) {
    // Asks whether the option was given, not what it holds, so repeating a default still counts:
    // --json with --format text is refused.
    const auto given = [&app](const char* name) { return app.count(name) > 0; };
    const bool metrics = given("--metrics-listen");
    std::vector<Refusal> rows = {
        {o.Json && given("--format"),
         "--json prints only the summary document; it takes no --format"},
        // An unreadable metrics address is refused after --json's --format, as it always was.
        {metrics && !o.MetricsListen, "--metrics-listen: \"" + t.Metrics +
                                          "\" is no IPv4 HOST:PORT, :PORT or PORT such as "
                                          "127.0.0.1:9464"},
        {metrics && !MetricsAvailable(),
         std::string("--metrics-listen: ") + MetricsUnavailableReason()},
    };
    // One row per option, so the message names the option at fault. With several of them given,
    // the earliest in this list is reported.
    for (const char* fixed_only : {"--list", "--json", "--changes", "--plot", "--summary-only"}) {
        rows.push_back(
            {o.Watch && given(fixed_only), std::string("--watch takes no ") + fixed_only});
    }
    // Tests the value instead of the presence, since --watch does accept --format with the other
    // two formats.
    rows.push_back({o.Watch && o.OutputFormat == Format::Csv,
                    "--watch writes --format text or jsonl, not csv"});
    // Both would set the histogram's bounds, so only one source is allowed.
    rows.push_back({o.Watch && o.Expect && given("--buckets"),
                    "--buckets: with --expect the histogram's bounds follow the expected count"});
    // The reverse of the loop above: options that mean something only while watching.
    for (const char* watch_only :
         {"--report-every", "--every-change", "--metrics-listen", "--buckets"}) {
        rows.push_back({!o.Watch && given(watch_only), std::string(watch_only) + " needs --watch"});
    }
    // A listing acquires nothing, so options that choose modules or shape a measurement are
    // refused rather than silently ignored.
    for (const char* run_only :
         {"--slot", "--all-slots", "--sync", "--duration", "--changes", "--expect", "--plot"}) {
        rows.push_back({o.List && given(run_only), std::string("--list takes no ") + run_only});
    }
    return rows;
}

// Each slot once, in the order given.
std::vector<std::int32_t> EachOnce(const std::vector<std::int32_t>& slots) {
    // A linear search is enough, as the values were checked to be 1..16 and the result cannot grow
    // past 16. For example 3, 1, 3 becomes 3, 1.
    std::vector<std::int32_t> unique;
    for (const std::int32_t s : slots) {
        if (std::find(unique.begin(), unique.end(), s) == unique.end()) {
            unique.push_back(s);
        }
    }
    return unique;
}

} // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err) {
    // Defaults go in before anything is read, because the readers below touch only the fields
    // whose options were given.
    Options o;
    o.Channels = DefaultChannels;
    o.Prescaler = DefaultPrescaler;
    o.Divider = DefaultDivider;
    o.Skip = TimeMarkStats::SkippedChanges;
    // CLI11 keeps references to the fields of o and t and writes to them while parsing, so both
    // have to outlive the parse.
    OptionTexts t;

    CLI::App app{"Checks that LTR11 modules receive the crate's synchronisation marks steadily: "
                 "counts the data words between mark changes for a while, prints each change and "
                 "a summary, and exits with a verdict.",
                 std::string(ProgramName)};
    // The calls below fix the order of the options in the help.
    DeclareProgram(app);
    DeclareTargetOptions(app, o, t);
    DeclareAcquisitionOptions(app, t);
    DeclareReportOptions(app, o, t);
    DeclareWatchOptions(app, o, t);
    DeclareConfigFile(app);

    // Help and version end here with status 0 but without options, so a caller must look at the
    // options, not the code, to know whether to go on.
    if (const std::optional<int> ended = RunParser(app, argc, argv, out, err)) {
        return {std::nullopt, *ended};
    }
    std::string error = ReadNumbers(app, t, o);
    // Words are read only after clean numbers, so a bad --divider is reported ahead of a bad
    // --server wherever they stand on the command line.
    if (error.empty()) {
        error = ReadWords(app, t, o);
    }
    if (!error.empty()) {
        return {std::nullopt, UsageError(err, error)};
    }
    // Runs after all values are converted, since some rows look at results such as OutputFormat
    // and MetricsListen.
    for (const Refusal& row : Refusals(app, t, o)) {
        if (row.Applies) {
            return {std::nullopt, UsageError(err, row.Message)};
        }
    }
    // A slot named twice is accepted and merged, not refused, so the same module is not listed
    // twice in the result.
    o.Slots = EachOnce(o.Slots);
    return {std::move(o), 0};
}

} // namespace check

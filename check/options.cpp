/*
 * Turns the command line, and a config file if one is named, into checked Options or an exit
 * status. CLI11 handles the option names, the help and a few simple relations, while most values
 * are collected as text and converted after parsing, so that messages speak in the option's own
 * terms. Conversions come first, then the rules on which options go together, and the first
 * mistake found ends the parse with status 2. The small parsers above the main function return an
 * empty optional for bad text and print nothing themselves.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <string_view>

#include "asciitext.h"
#include "buckets.h"
#include "crateaccess.h"
#include "metrics.h"
#include "metricslabels.h"
#include "moduleconfig.h"
#include "optionvalues.h"
#include "programinfo.h"
#include "ratesettings.h"
#include "synctest/configfile.h"
#include "synctest/helpformatter.h"
#include "synctest/hostport.h"
#include "synctest/optionhint.h"
#include "systemhelp.h"
#include "timemarkstats.h"

namespace check {

namespace {

constexpr std::int32_t FirstSlot = 1;
constexpr std::int32_t LastSlot = 16;

// A name before the ending, and the ending of a format the plot is written in.
bool PlotNameValid(const std::string& path) {
    // Both endings are four characters long, so the length test refuses a bare ".png" while
    // "a.png" passes.
    return path.size() > 4 &&
           (EndsWithIgnoringCase(path, ".png") || EndsWithIgnoringCase(path, ".svg"));
}

// Lists each caption after its index, in table order, for the help and the error messages. The
// index shown is the one ParseSyncType accepts.
std::string SyncChoices() {
    std::string text;
    for (std::size_t i = 0; i < SyncTypeCaptions.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" +
                std::string(SyncTypeCaptions[i]) + "\"";
    }
    return text;
}

std::string PrescalerChoices() {
    std::string text;
    for (const std::int32_t p : PrescalerTable) {
        text += (text.empty() ? "" : ", ") + std::to_string(p);
    }
    return text;
}

// Usage errors are reported the GNU way and always end with exit status 2, whatever code the
// parser would have given.
int UsageError(const std::string& message) {
    std::cerr << ProgramName << ": " << message << "\n"
              << "Run with --help for more information.\n";
    return 2;
}

// A sync index outside 0..6 is named as a range, anything else as an unknown caption.
std::string SyncTypeError(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    std::int64_t index = 0;
    const auto [rest, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), index);
    // A number too large for 64 bits still counts as a number: from_chars then reports out of
    // range but moves past all the digits. So both "7" and a string of thirty digits get the range
    // message, while "3x" is treated as an unknown caption.
    if (!trimmed.empty() && rest == trimmed.data() + trimmed.size() &&
        error != std::errc::invalid_argument) {
        return "--sync must be 0.." + std::to_string(SyncTypeCaptions.size() - 1) +
               " or a caption, not " + trimmed + "; use one of " + SyncChoices();
    }
    return "--sync: unknown sync type \"" + text + "\"; use one of " + SyncChoices();
}

} // namespace

// Gives the value only; the parser's error sentence is dropped. ParseCommandLine calls Duration
// directly because it needs that sentence.
std::optional<double> ParseDuration(const std::string& text) {
    return Duration("--duration", text).Value;
}

// Accepts a caption or its index, with surrounding blanks ignored. The given text is raised to
// upper case but the table entry is not, so a caption can match only if the table holds it in
// upper case.
std::optional<std::int32_t> ParseSyncType(const std::string& given) {
    const std::string text = AsciiUpper(Trimmed(given));
    for (std::size_t i = 0; i < SyncTypeCaptions.size(); ++i) {
        if (text == SyncTypeCaptions[i]) {
            return static_cast<std::int32_t>(i);
        }
    }
    std::int32_t index = -1;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    // The whole text must be a number within the table: "2" is accepted, while "2x", "-1" and an
    // index equal to the table's size are not.
    if (error == std::errc() && rest == text.data() + text.size() && !text.empty() && index >= 0 &&
        index < static_cast<std::int32_t>(SyncTypeCaptions.size())) {
        return index;
    }
    return std::nullopt;
}

std::optional<ServerEndpoint> ParseServer(const std::string& text) {
    std::uint32_t address = 0;
    synctest::HostPortRules rules;
    // The rule does two jobs: it tells the host and port parser whether the host is acceptable,
    // and it leaves the numeric address in the captured variable. That address means something
    // only when the parse as a whole succeeds, which is tested before it is used.
    rules.host = [&address](std::string& host) {
        const auto quad = synctest::ParseDottedQuad(host == "localhost" ? "127.0.0.1" : host);
        address = quad.value_or(0);
        return quad.has_value();
    };
    const synctest::HostPortResult parsed = synctest::ParseHostPort(text, rules);
    if (!parsed.value) {
        return std::nullopt;
    }
    // The text is kept as typed beside the numeric address and port.
    return ServerEndpoint{address, parsed.value->port, text};
}

// Returns either options with status 0, or no options and the status to exit with. That status is
// 0 after help or version and 2 after a usage error, so a caller has to look at the options, not
// the status, to know whether to go on.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    Options o;
    // Defaults are set before parsing, and an option that is not given leaves its field alone.
    o.Channels = DefaultChannels;
    o.Prescaler = DefaultPrescaler;
    o.Divider = DefaultDivider;
    o.Skip = TimeMarkStats::SkippedChanges;

    CLI::App app{"Checks that LTR11 modules receive the crate's synchronisation marks steadily: "
                 "counts the data words between mark changes for a while, prints each change and "
                 "a summary, and exits with a verdict.",
                 std::string(ProgramName)};
    synctest::cli::ConfigureHelp(app, std::string(ProgramName) + " " + std::string(ProgramVersion));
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

    // The numbers are read as text and checked after parsing, so that a bad one is reported in
    // the option's own terms rather than in the parser's.
    std::vector<std::string> slot_texts;
    std::string sync_text;
    std::string channels_text;
    std::string prescaler_text;
    std::string divider_text;
    std::string duration_text;
    std::string changes_text;
    std::string skip_text;
    std::string server_text;
    // Must start as a valid name, since it is read after parsing whether or not the option was
    // given.
    std::string format_text = "text";
    std::string expect_text;
    std::string tolerance_text;
    std::string report_every_text;
    std::string metrics_text;
    std::string buckets_text;

    app.add_flag("--list", o.List, "List the crates the server knows and what sits in each slot");
    app.add_flag("--json", o.Json, "Print one JSON document (the listing or the summary) only");
    app.add_option("--crate", o.Crate, "Crate serial (default: the first crate listed)")
        ->option_text("SERIAL");
    auto* slot = app.add_option("--slot", slot_texts,
                                "LTR11 slot 1..16; repeat for several modules at once (default: "
                                "the crate's first LTR11)")
                     ->type_name("N")
                     ->option_text("N");
    auto* all_slots = app.add_flag("--all-slots", o.AllSlots, "Every LTR11 of the crate at once");
    // The parser itself refuses a command line with both, so no later check is needed.
    slot->excludes(all_slots);
    app.add_option("--sync", sync_text,
                   "Set the crate's sync type first: a caption (any case) or its index: " +
                       SyncChoices() + " (default: leave the crate's type as it is)")
        ->option_text("NAME|0..6");
    app.add_option("--channels", channels_text,
                   "Channel count " + std::to_string(MinChannels) + ".." +
                       std::to_string(MaxChannels) +
                       " (default: " + std::to_string(DefaultChannels) + ")")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--prescaler", prescaler_text,
                   "ADC clock prescaler: " + PrescalerChoices() +
                       " (default: " + std::to_string(DefaultPrescaler) + ")")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--divider", divider_text,
                   "ADC clock divider " + std::to_string(MinDivider) + ".." +
                       std::to_string(MaxDivider) + " (default: " + std::to_string(DefaultDivider) +
                       ")")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--duration", duration_text,
                   "How long to measure: 30s, 5m, 1h, at most 168h (default: 30s; with --watch: "
                   "until stopped)")
        ->type_name("TIME")
        ->option_text("TIME");
    app.add_option("--changes", changes_text,
                   "Stop after this many counted changes (with --duration, whichever comes "
                   "first)")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--skip", skip_text,
                   "Changes at the start left out of MIN/MAX and the verdict (default: 5)")
        ->type_name("N")
        ->option_text("N");
    app.add_option("--server", server_text,
                   "Crate server address (default: " + LibraryDefaultServer() +
                       ", the one the library fills in)")
        ->option_text("HOST:PORT");
    // The parser refuses any other word, which is why the choice of format further down can treat
    // whatever is neither csv nor jsonl as text.
    app.add_option("--format", format_text, "Per-change lines: text, csv or jsonl (default: text)")
        ->check(CLI::IsMember({"text", "csv", "jsonl"}))
        ->option_text("FORMAT");
    app.add_flag("--summary-only", o.SummaryOnly,
                 "Print no per-change lines and no crate table rows");
    // The pointer is kept so that --tolerance can require this option: a tolerance without an
    // expected count is a parse error.
    auto* expect = app.add_option("--expect", expect_text, "Expected words between mark changes")
                       ->type_name("N")
                       ->option_text("N");
    app.add_option("--tolerance", tolerance_text,
                   "Allowed distance from --expect, in words (default: 0)")
        ->needs(expect)
        ->type_name("N")
        ->option_text("N");
    app.add_option("--plot", o.Plot,
                   "Draw the counts and their histogram into FILE.png or FILE.svg")
        ->option_text("FILE");
    app.add_flag("-q,--quiet", o.Quiet, "No progress line on a terminal");
    app.add_flag("--watch", o.Watch,
                 "Watch until stopped (" + std::string(ThisSystemHelp().StopRequests) +
                     ") or --duration: faults are counted "
                     "and the "
                     "module reopened, a line per module every --report-every, each change outside "
                     "the band as it comes; exit status 0");
    app.add_option("--report-every", report_every_text,
                   "With --watch: a line per module this often (default: 1m)")
        ->type_name("TIME")
        ->option_text("TIME");
    app.add_flag("--every-change", o.EveryChange, "With --watch: a line for every change as well");
    app.add_option("--metrics-listen", metrics_text,
                   "With --watch: serve Prometheus metrics at http://HOST:PORT/metrics (a port "
                   "alone: on 127.0.0.1; port 0: a free one, printed as \"metrics on HOST:PORT\")")
        ->option_text("HOST:PORT");
    app.add_option("--buckets", buckets_text,
                   "With --watch and without --expect: the metrics histogram's upper bounds in "
                   "words, ascending (default: no histogram)")
        ->option_text("N,N,...");
    if (!ThisSystemHelp().MetricsOptions) {
        // Out of the help: --metrics-listen given is refused with the reason, --buckets shapes
        // only the metrics.
        app.get_option("--metrics-listen")->group("");
        app.get_option("--buckets")->group("");
    }
    app.set_config("--config", "",
                   "Read options from FILE (INI or TOML: one option a line, name = value, "
                   "without the dashes); the command line overrides it")
        ->option_text("FILE");
    // A mistyped key in a rack's file would otherwise be dropped unseen.
    app.allow_config_extras(CLI::config_extras_mode::error);
    // Its mistakes said at their lines (synctest/configfile.h).
    app.config_formatter(std::make_shared<synctest::cli::ConfigFileReader>(app));

    // The order of the handlers matters. CLI11's help, version, config and extras exceptions all
    // derive from ParseError, so that handler has to stay last or it would take them over and turn
    // even --help into a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return {std::nullopt, 0};
    } catch (const synctest::cli::ConfigFileError& e) {
        return {std::nullopt, UsageError(e.what())};
    } catch (const CLI::ConfigError& e) {
        // CLI11 names the key but not the file it read.
        const CLI::Option* config = app.get_config_ptr();
        // The file name is taken from the results of the config option itself, and is left blank
        // if there are none.
        const std::string file =
            config != nullptr && !config->results().empty() ? config->results().back() : "";
        return {std::nullopt, UsageError("--config " + file + ": " + e.what() +
                                         " (the keys are the long options without dashes, "
                                         "in no section or [default])")};
    } catch (const CLI::ExtrasError& e) {
        // Skips the program name, and the minimum keeps the range valid even when argc is 0.
        const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
        // The helper's wording is preferred; when it has none, the parser's own message is used.
        return {std::nullopt,
                UsageError(synctest::cli::UnknownOptionText(app, arguments).value_or(e.what()))};
    } catch (const CLI::ParseError& e) {
        return {std::nullopt, UsageError(e.what())};
    }

    // The first bad number ends the parse, its sentence as the message.
    std::string error;
    // Converts one whole-number option if it was given and no earlier one failed. The target is a
    // deduced reference, so the same code fills plain integers and optional ones. On failure the
    // target is left unchanged and the error is set, which turns the later calls into no-ops.
    const auto whole = [&](const char* name, const std::string& text, std::int32_t min,
                           std::int32_t max, auto& into) {
        if (!error.empty() || app.count(name) == 0) {
            return;
        }
        const auto value = WholeNumber(name, text, min, max);
        if (value.Value) {
            into = *value.Value;
        } else {
            error = value.Error;
        }
    };
    constexpr std::int32_t Unbounded = std::numeric_limits<std::int32_t>::max();
    for (const std::string& text : slot_texts) {
        std::int32_t value = 0;
        whole("--slot", text, FirstSlot, LastSlot, value);
        // Without this test a refused slot would be added as 0, the starting value of the local.
        if (error.empty()) {
            o.Slots.push_back(value);
        }
    }
    whole("--channels", channels_text, MinChannels, MaxChannels, o.Channels);
    if (error.empty() && app.count("--prescaler") > 0) {
        const auto value = OneOf("--prescaler", prescaler_text, PrescalerTable);
        // The 0 is only a filler for a refused value: the error taken over on the next line makes
        // the function return before the options are used.
        o.Prescaler = value.Value.value_or(0);
        error = value.Error;
    }
    whole("--divider", divider_text, MinDivider, MaxDivider, o.Divider);
    if (error.empty() && app.count("--duration") > 0) {
        const auto value = Duration("--duration", duration_text);
        o.DurationS = value.Value.value_or(0);
        // Records that the duration was typed, since the value alone cannot tell a typed 30s from
        // the default. The help gives the default a different meaning under --watch.
        o.DurationGiven = true;
        error = value.Error;
    }
    if (error.empty() && app.count("--report-every") > 0) {
        const auto value = Duration("--report-every", report_every_text);
        o.ReportEveryS = value.Value.value_or(0);
        error = value.Error;
    }
    if (error.empty() && app.count("--buckets") > 0) {
        auto value = ParseBuckets(buckets_text);
        // Refused text leaves an empty list here, together with the error that ends the parse.
        o.Buckets = std::move(value.Value).value_or(std::vector<double>{});
        error = value.Error;
    }
    // At least one change must be asked for, while the three options after it accept 0: skipping
    // none, expecting 0 words and allowing no distance are all valid requests.
    whole("--changes", changes_text, 1, Unbounded, o.Changes);
    whole("--skip", skip_text, 0, Unbounded, o.Skip);
    whole("--expect", expect_text, 0, Unbounded, o.Expect);
    whole("--tolerance", tolerance_text, 0, Unbounded, o.Tolerance);
    // The conversions above share one error string, so this single test covers them all, and
    // nothing below sees a half-converted number.
    if (!error.empty()) {
        return {std::nullopt, UsageError(error)};
    }

    // The count is tested as well as the text, so that an empty name given on purpose is reported
    // instead of being taken as an option left out.
    if (!sync_text.empty() || app.count("--sync") > 0) {
        o.SyncType = ParseSyncType(sync_text);
        if (!o.SyncType) {
            return {std::nullopt, UsageError(SyncTypeError(sync_text))};
        }
    }
    if (app.count("--server") > 0) {
        o.Server = ParseServer(server_text);
        if (!o.Server) {
            return {std::nullopt, UsageError("--server: \"" + server_text +
                                             "\" is no IPv4 HOST:PORT such as 127.0.0.1:40711")};
        }
    }
    o.OutputFormat = format_text == "csv"     ? Format::Csv
                     : format_text == "jsonl" ? Format::Jsonl
                                              : Format::Text;
    if (o.Plot && !PlotNameValid(*o.Plot)) {
        return {std::nullopt, UsageError("--plot: \"" + *o.Plot + "\" names no .png or .svg file")};
    }
    // Asks whether the option was given, not what it says, so even --format text is refused beside
    // --json.
    if (o.Json && app.count("--format") > 0) {
        return {std::nullopt, UsageError("--json prints only the summary document; it takes no "
                                         "--format")};
    }
    if (app.count("--metrics-listen") > 0) {
        // The address is checked before the exporter's availability, so a malformed one is
        // reported as such on every platform.
        o.MetricsListen = MetricsListenAddress(metrics_text);
        if (!o.MetricsListen) {
            return {std::nullopt,
                    UsageError("--metrics-listen: \"" + metrics_text +
                               "\" is no IPv4 HOST:PORT, :PORT or PORT such as 127.0.0.1:9464")};
        }
        if (!MetricsAvailable()) {
            return {std::nullopt,
                    UsageError(std::string("--metrics-listen: ") + MetricsUnavailableReason())};
        }
    }
    if (o.Watch) {
        // Here too the test is whether an option was given, and the message names the first one
        // found in the order of this list.
        for (const char* fixed_only :
             {"--list", "--json", "--changes", "--plot", "--summary-only"}) {
            if (app.count(fixed_only) > 0) {
                return {std::nullopt, UsageError(std::string("--watch takes no ") + fixed_only)};
            }
        }
        // Checked apart from the list above because --format as such is allowed with --watch; only
        // one of its values is not.
        if (o.OutputFormat == Format::Csv) {
            return {std::nullopt, UsageError("--watch writes --format text or jsonl, not csv")};
        }
        // The two would both fix the histogram's bounds, so only one of them may be given.
        if (o.Expect && app.count("--buckets") > 0) {
            return {std::nullopt, UsageError("--buckets: with --expect the histogram's bounds "
                                             "follow the expected count")};
        }
    } else {
        // The reverse of the list above: these options would have no effect on a fixed run, so
        // they are refused rather than ignored.
        for (const char* watch_only :
             {"--report-every", "--every-change", "--metrics-listen", "--buckets"}) {
            if (app.count(watch_only) > 0) {
                return {std::nullopt, UsageError(std::string(watch_only) + " needs --watch")};
            }
        }
    }
    // Reached only without --watch, which has already refused --list. The options named here would
    // pick slots or shape a run, and a listing makes none.
    if (o.List) {
        for (const char* run_only :
             {"--slot", "--all-slots", "--sync", "--duration", "--changes", "--expect", "--plot"}) {
            if (app.count(run_only) > 0) {
                return {std::nullopt, UsageError(std::string("--list takes no ") + run_only + "")};
            }
        }
    }
    // Each slot once, in the order given.
    std::vector<std::int32_t> unique;
    // Repeats are dropped and the first mention keeps its place: 3, 1, 3 becomes 3, 1. Without
    // this the same slot would be passed on twice. The linear search stays short, since slots run
    // from 1 to 16 and the list of unique ones cannot grow past that.
    for (const std::int32_t s : o.Slots) {
        if (std::find(unique.begin(), unique.end(), s) == unique.end()) {
            unique.push_back(s);
        }
    }
    o.Slots = std::move(unique);
    return {std::move(o), 0};
}

} // namespace check

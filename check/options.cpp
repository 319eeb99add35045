#include "options.h"

#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <string_view>

#include "moduleconfig.h"
#include "programinfo.h"
#include "ratesettings.h"
#include "timemarkstats.h"

namespace check {

namespace {

constexpr std::int32_t FirstSlot = 1;
constexpr std::int32_t LastSlot = 16;

std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool PlotNameValid(const std::string& path) {
    const std::string lower = [&] {
        std::string text = path;
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }();
    const auto ends = [&](std::string_view end) {
        return lower.size() > end.size() &&
               lower.compare(lower.size() - end.size(), end.size(), end) == 0;
    };
    return ends(".png") || ends(".svg");
}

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

} // namespace

std::optional<double> ParseDuration(const std::string& given) {
    const std::string text = Trimmed(given);
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest == begin) {
        return std::nullopt;
    }
    const std::string_view unit(rest, static_cast<std::size_t>(end - rest));
    double scale = 0;
    if (unit.empty() || unit == "s") {
        scale = 1;
    } else if (unit == "ms") {
        scale = 0.001;
    } else if (unit == "m" || unit == "min") {
        scale = 60;
    } else if (unit == "h") {
        scale = 3600;
    } else {
        return std::nullopt;
    }
    const double seconds = value * scale;
    // A week is far beyond any run; the bound keeps the deadline arithmetic in range.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 7 * 24 * 3600.0) {
        return std::nullopt;
    }
    return seconds;
}

std::optional<std::int32_t> ParseSyncType(const std::string& given) {
    const std::string text = Upper(Trimmed(given));
    for (std::size_t i = 0; i < SyncTypeCaptions.size(); ++i) {
        if (text == SyncTypeCaptions[i]) {
            return static_cast<std::int32_t>(i);
        }
    }
    std::int32_t index = -1;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error == std::errc() && rest == text.data() + text.size() && !text.empty() && index >= 0 &&
        index < static_cast<std::int32_t>(SyncTypeCaptions.size())) {
        return index;
    }
    return std::nullopt;
}

std::optional<ServerEndpoint> ParseServer(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    const std::string port_text = text.substr(colon + 1);
    if (host == "localhost") {
        host = "127.0.0.1";
    }
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) {
        return std::nullopt;
    }
    std::uint32_t port = 0;
    const auto [rest, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (error != std::errc() || rest != port_text.data() + port_text.size() || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return ServerEndpoint{ntohl(address.s_addr), static_cast<std::uint16_t>(port), text};
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
    Options o;
    o.Channels = DefaultChannels;
    o.Prescaler = DefaultPrescaler;
    o.Divider = DefaultDivider;
    o.Skip = TimeMarkStats::SkippedChanges;

    CLI::App app{"Checks that LTR11 modules receive the crate's synchronisation marks steadily: "
                 "counts the data words between mark changes for a while, prints each change and "
                 "a summary, and exits with a verdict.",
                 std::string(ProgramName)};
    app.set_version_flag("--version", std::string(ProgramName) + " " + std::string(ProgramVersion));
    app.get_formatter()->column_width(30);
    app.footer("Exit status: 0 pass, 1 fail (a count outside the expected band, or no change "
               "counted), 2 usage error, 3 crate-system failure (the step and the library status "
               "are named on standard error).");

    std::string sync_text;
    std::string duration_text;
    std::string server_text;
    std::string format_text = "text";

    app.add_flag("--list", o.List, "List the crates the server knows and what sits in each slot");
    app.add_flag("--json", o.Json, "Print one JSON document (the listing or the summary) only");
    app.add_option("--crate", o.Crate, "Crate serial (default: the first crate listed)")
        ->option_text("SERIAL");
    auto* slot = app.add_option("--slot", o.Slots,
                                "LTR11 slot 1..16; repeat for several modules at once (default: "
                                "the crate's first LTR11)")
                     ->check(CLI::Range(FirstSlot, LastSlot))
                     ->option_text("N");
    auto* all_slots = app.add_flag("--all-slots", o.AllSlots, "Every LTR11 of the crate at once");
    slot->excludes(all_slots);
    app.add_option("--sync", sync_text,
                   "Set the crate's sync type first: a caption (any case) or its index: " +
                       SyncChoices() + " (default: leave the crate's type as it is)")
        ->option_text("NAME|0..6");
    app.add_option("--channels", o.Channels,
                   "Channel count " + std::to_string(MinChannels) + ".." +
                       std::to_string(MaxChannels) +
                       " (default: " + std::to_string(DefaultChannels) + ")")
        ->check(CLI::Range(MinChannels, MaxChannels))
        ->option_text("N");
    app.add_option("--prescaler", o.Prescaler,
                   "ADC clock prescaler: " + PrescalerChoices() +
                       " (default: " + std::to_string(DefaultPrescaler) + ")")
        ->check(
            CLI::IsMember(std::vector<std::int32_t>(PrescalerTable.begin(), PrescalerTable.end())))
        ->option_text("N");
    app.add_option("--divider", o.Divider,
                   "ADC clock divider " + std::to_string(MinDivider) + ".." +
                       std::to_string(MaxDivider) + " (default: " + std::to_string(DefaultDivider) +
                       ")")
        ->check(CLI::Range(MinDivider, MaxDivider))
        ->option_text("N");
    app.add_option("--duration", duration_text, "How long to measure: 30s, 5m, 1h (default: 30s)")
        ->option_text("TIME");
    app.add_option("--changes", o.Changes,
                   "Stop after this many counted changes (with --duration, whichever comes "
                   "first)")
        ->check(CLI::PositiveNumber)
        ->option_text("N");
    app.add_option("--skip", o.Skip,
                   "Changes at the start left out of MIN/MAX and the verdict (default: 5)")
        ->check(CLI::NonNegativeNumber)
        ->option_text("N");
    app.add_option("--server", server_text, "Crate server address (default: the library's)")
        ->option_text("HOST:PORT");
    app.add_option("--format", format_text, "Per-change lines: text, csv or jsonl (default: text)")
        ->check(CLI::IsMember({"text", "csv", "jsonl"}))
        ->option_text("FORMAT");
    app.add_flag("--summary-only", o.SummaryOnly, "Print no per-change lines");
    auto* expect = app.add_option("--expect", o.Expect, "Expected words between mark changes")
                       ->check(CLI::NonNegativeNumber)
                       ->option_text("N");
    app.add_option("--tolerance", o.Tolerance,
                   "Allowed distance from --expect, in words (default: 0)")
        ->check(CLI::NonNegativeNumber)
        ->needs(expect)
        ->option_text("N");
    app.add_option("--plot", o.Plot,
                   "Draw the counts and their histogram into FILE.png or FILE.svg")
        ->option_text("FILE");
    app.add_flag("-q,--quiet", o.Quiet, "No progress line on a terminal");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& e) {
        return {std::nullopt, UsageError(e.what())};
    }

    if (!sync_text.empty() || app.count("--sync") > 0) {
        o.SyncType = ParseSyncType(sync_text);
        if (!o.SyncType) {
            return {std::nullopt, UsageError("--sync: unknown sync type \"" + sync_text +
                                             "\"; use one of " + SyncChoices())};
        }
    }
    if (app.count("--duration") > 0) {
        const auto seconds = ParseDuration(duration_text);
        if (!seconds) {
            return {std::nullopt, UsageError("--duration: \"" + duration_text +
                                             "\" is no positive time such as 30s or 5m")};
        }
        o.DurationS = *seconds;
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
    if (o.Json && app.count("--format") > 0) {
        return {std::nullopt, UsageError("--json prints only the summary document; it takes no "
                                         "--format")};
    }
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
    for (const std::int32_t s : o.Slots) {
        if (std::find(unique.begin(), unique.end(), s) == unique.end()) {
            unique.push_back(s);
        }
    }
    o.Slots = std::move(unique);
    return {std::move(o), 0};
}

} // namespace check

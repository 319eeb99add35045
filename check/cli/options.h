// The command line of ltr11-synch-check: what to list or measure, how long, what to expect and
// how to write it out.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace check {

enum class Format { Text, Csv, Jsonl };

struct ServerEndpoint {
    std::uint32_t Address = 0; // host byte order, as the connection records hold it
    std::uint16_t Port = 0;
    std::string Text; // as given, for messages
};

struct Options {
    bool List = false;
    bool Json = false;
    std::optional<std::string> Crate;
    std::vector<std::int32_t> Slots; // in the order given, each once
    bool AllSlots = false;
    std::optional<std::int32_t> SyncType; // 0..6
    std::int32_t Channels = 0;
    std::int32_t Prescaler = 0;
    std::int32_t Divider = 0;
    double DurationS = 30.0;
    std::optional<std::int32_t> Changes; // counted changes after which a module stops
    std::int32_t Skip = 0;
    std::optional<ServerEndpoint> Server;
    Format OutputFormat = Format::Text;
    bool SummaryOnly = false;
    std::optional<std::int32_t> Expect;
    std::int32_t Tolerance = 0;
    std::optional<std::string> Plot;
    bool Quiet = false;
    // --watch: until a stop signal, or --duration when given.
    bool Watch = false;
    bool DurationGiven = false;
    double ReportEveryS = 60.0;
    bool EveryChange = false;
    std::optional<std::string> MetricsListen; // the address to bind, loopback filled in
    std::vector<double> Buckets;              // --buckets; empty without
};

// Either options to act on, or an exit code for a run that ends here (0 after --help or
// --version, 2 after a usage error, the message already written with the program's name).
struct ParsedCommandLine {
    std::optional<Options> Parsed;
    int ExitCode = 0;
};

// --help and --version are written to `out`, usage errors to `err`.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err);

// "30s", "5m", "1.5h", "250ms" or a plain number of seconds; nullopt when not a positive time
// of at most a week (optionvalues.h says what is wrong with it).
std::optional<double> ParseDuration(const std::string& text);

// A caption of the window's choice (any case, surrounding blanks ignored) or the index 0..6.
std::optional<std::int32_t> ParseSyncType(const std::string& text);

// "A.B.C.D:PORT" or "localhost:PORT", port 1..65535.
std::optional<ServerEndpoint> ParseServer(const std::string& text);

} // namespace check

// crate-emulator: serves a scenario's crates until asked to stop (SIGINT or SIGTERM; on
// Windows the console's events or the named stop event).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include <asio/ip/address_v4.hpp>

#include "synctest/console.h"
#include "synctest/helpformatter.h"
#include "synctest/hostport.h"
#include "synctest/optionhint.h"
#include "synctest/standarddescriptors.h"

#include "crateemu/server.h"
#include "platform/platform.h"
#include "scenario/scenario_lookup.h"

namespace {

constexpr const char* kProgram = "crate-emulator";

struct Address {
    std::string host;
    std::uint16_t port = 0;
};

// Why `text` is no address to serve on; empty when it is one, with `out` set.
std::string parse_address(const std::string& option, const std::string& text, Address& out) {
    synctest::HostPortRules rules;
    rules.port_zero = true;
    rules.host = [](std::string& host) {
        asio::error_code bad_host;
        asio::ip::make_address_v4(host, bad_host);
        return host == "localhost" || !bad_host;
    };
    const std::string prefix = option + ": ";
    const synctest::HostPortMessages messages{
        prefix + "{text}: IPv6 is not served: the client reaches only IPv4 addresses (a 32-bit "
                 "server address)",
        prefix + "expected HOST:PORT, not {text}", prefix + "port {port} is not a number",
        prefix + "port {port} is outside 0..65535",
        prefix + "{host} is not an IPv4 address (or localhost)"};
    const synctest::HostPortResult parsed = synctest::ParseHostPort(text, rules, messages);
    if (!parsed.value) {
        return parsed.error;
    }
    out.host = parsed.value->host;
    out.port = parsed.value->port;
    return {};
}

bool loopback(const std::string& host) {
    asio::error_code ec;
    const auto v4 = asio::ip::make_address_v4(host, ec);
    return host == "localhost" || (!ec && v4.is_loopback());
}

// A finite decimal number within [lo, hi]; the parser's own range check lets NaN through.
CLI::Validator finite_range(double lo, double hi) {
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
    CLI::Validator v(
        [lo, hi](std::string& text) -> std::string {
            char* end = nullptr;
            // strtod sets errno on a range error but does not clear it on success, so an old value
            // would make a good number look bad. With it cleared, 1e999 is refused through ERANGE.
            errno = 0;
            const double d = std::strtod(text.c_str(), &end);
            // The test for empty text is needed: there strtod stops at the start, which is also
            // the end, and would pass as a zero. Infinity and NaN parse without an error, hence
            // isfinite().
            if (text.empty() || end != text.c_str() + text.size() || errno != 0 ||
                !std::isfinite(d)) {
                return text + " is not a number";
            }
            if (d < lo || d > hi) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "%s is outside %g..%g", text.c_str(), lo, hi);
                return buf;
            }
            // For CLI11 an empty string means the value is accepted; any other text is the error
            // shown.
            return {};
        },
        "", "");
    return v;
}

// A message that quotes a scenario shows its control characters as \xHH (C1 ones, which UTF-8
// spells as two bytes, as \u00HH): a key or serial must not move the cursor or recolour the
// operator's terminal.
std::string printable(const std::string& text) {
    std::string out;
    char hex[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7f) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            std::snprintf(hex, sizeof hex, "\\u%04x", next);
            out += hex;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::chrono::milliseconds to_ms(double seconds) {
    // Rounds to the nearest millisecond instead of cutting off; the smallest frame or Hello
    // timeout allowed, 0.001 s, becomes 1 ms and not 0.
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// Enough descriptors for the connections allowed: the usual soft limit of 1024 would stop
// accepting before the default cap is reached.
void raise_descriptor_limit(std::size_t connections, bool quiet) {
    // Asks for 64 more than the connections, so the default of 1024 asks for 1088.
    const std::size_t wanted = connections + 64;
    const std::size_t allowed = crateemu::platform::raise_socket_limit(wanted);
    if (allowed < wanted && !quiet) {
        // Only a warning: the program goes on with what it got. The line is joined first and
        // written in one piece.
        std::cerr << (std::string(kProgram) + ": " + crateemu::utc_timestamp() + " only " +
                      std::to_string(allowed) + " descriptors allowed; fewer than " +
                      std::to_string(connections) + " connections will be served\n");
    }
}

// What the command line asks for.
struct Settings {
    std::optional<std::string> scenario_path;
    std::string listen_text = "127.0.0.1:40711";
    std::string control_text;
    double speed = 1.0;
    bool quiet = false;
    bool control_any = false;
    long long max_connections = 1024;
    double frame_timeout = 10.0;
    double hello_timeout = 10.0;
    double control_idle_timeout = 300.0;
};

void declare_options(CLI::App& app, Settings& s) {
    app.add_option("--scenario", s.scenario_path,
                   "Scenario to serve: a JSON file, or the name of a ready scenario installed "
                   "with the program (default: the built-in default scenario)")
        ->option_text("FILE");
    app.add_option("--listen", s.listen_text,
                   "Address to serve on (default: 127.0.0.1:40711; port 0 picks a free one)")
        ->option_text("HOST:PORT");
    app.add_option("--speed", s.speed,
                   "Crate time per real time, 0..1000 (default: 1; 0 = unpaced, as fast as the "
                   "client reads)")
        ->option_text("FACTOR")
        ->check(finite_range(0.0, 1000.0));
    app.add_flag("-q,--quiet", s.quiet, "No log on standard error");
    auto* control = app.add_option("--control", s.control_text,
                                   "Serve the control port here (loopback only, see "
                                   "--control-any; port 0 picks a free one)")
                        ->option_text("HOST:PORT");
    app.add_flag("--control-any", s.control_any,
                 "Allow a --control address that is not loopback (anyone who reaches it can "
                 "drop every connection)")
        ->needs(control);
    app.add_option("--control-idle-timeout", s.control_idle_timeout,
                   "Close a control connection that has sent nothing for this long, in seconds "
                   "(default: 300; 0 = never)")
        ->option_text("SECONDS")
        ->check(finite_range(0.0, 86400.0))
        ->needs(control);
    app.add_option("--max-connections", s.max_connections,
                   "Client connections open at once, 1..1000000 (default: 1024)")
        ->option_text("N")
        ->check(CLI::Range(1LL, 1000000LL));
    app.add_option("--frame-timeout", s.frame_timeout,
                   "Close a connection whose frame is unfinished after this many seconds "
                   "(default: 10)")
        ->option_text("SECONDS")
        ->check(finite_range(0.001, 86400.0));
    app.add_option("--hello-timeout", s.hello_timeout,
                   "Close a connection that has not said Hello after this many seconds "
                   "(default: 10)")
        ->option_text("SECONDS")
        ->check(finite_range(0.001, 86400.0));
}

int option_error(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\nRun with --help for more information.\n";
    return 2;
}

// The exit status when the program ends with the command line (--help, --version, a bad
// option); nothing when it goes on to serve.
std::optional<int> parse_command_line(CLI::App& app, std::vector<std::string> args) {
    const std::vector<std::string> given(args.begin() + std::min<std::size_t>(args.size(), 1),
                                         args.end());
    try {
        // CLI11 takes the arguments last first, without the program's name.
        std::reverse(args.begin(), args.end());
        if (!args.empty()) {
            args.pop_back();
        }
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            // A help text nobody got (a full disk, a closed pipe) is no success.
            errno = 0;
            app.exit(e); // --help, --version
            std::cout.flush();
            if (!std::cout) {
                const int error = errno;
                std::cerr << kProgram << ": cannot write to standard output"
                          << (error != 0 ? std::string(": ") + std::strerror(error) : "") << "\n";
                return 1;
            }
            return 0;
        }
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
            return option_error(synctest::cli::UnknownOptionText(app, given).value_or(e.what()));
        }
        return option_error(e.what());
    }
    return std::nullopt;
}

// The exit status when an address is refused; nothing when both are ones to serve on.
std::optional<int> check_addresses(const Settings& s, Address& listen, Address& control) {
    if (const std::string problem = parse_address("--listen", s.listen_text, listen);
        !problem.empty()) {
        return option_error(problem);
    }
    if (!s.control_text.empty()) {
        if (const std::string problem = parse_address("--control", s.control_text, control);
            !problem.empty()) {
            return option_error(problem);
        }
        if (!s.control_any && !loopback(control.host)) {
            return option_error("--control: " + control.host +
                                " is not a loopback address (give --control-any to serve "
                                "control there)");
        }
    }
    return std::nullopt;
}

// The scenario to serve; nothing after saying why it cannot be.
std::optional<crateemu::Scenario> load(const Settings& s) {
    try {
        if (!s.scenario_path) {
            return crateemu::default_scenario();
        }
        const std::string folder = crateemu::platform::program_folder();
        const auto installed = crateemu::installed_scenarios(
            std::filesystem::path(std::u8string(folder.begin(), folder.end())));
        const auto found = crateemu::find_scenario(*s.scenario_path, installed);
        if (!found) {
            if (const std::string where = crateemu::not_found_text(*s.scenario_path, installed);
                !where.empty()) {
                std::cerr << kProgram << ": scenario " << printable(*s.scenario_path + ": " + where)
                          << '\n';
                return std::nullopt;
            }
        }
        // A path found nowhere is read as given, so the system says what is wrong with it.
        const std::u8string path = found ? found->u8string() : std::u8string();
        return crateemu::load_scenario(found ? std::string(path.begin(), path.end())
                                             : *s.scenario_path);
    } catch (const crateemu::ScenarioError& e) {
        std::cerr << kProgram << ": scenario " << printable(e.what()) << '\n';
        return std::nullopt;
    }
}

crateemu::ServerOptions server_options(const Settings& s, const Address& listen,
                                       const Address& control) {
    crateemu::ServerOptions options;
    options.host = listen.host;
    options.port = listen.port;
    options.speed = s.speed;
    options.quiet = s.quiet;
    options.control = !s.control_text.empty();
    options.control_host = control.host;
    options.control_port = control.port;
    options.control_idle_timeout = to_ms(s.control_idle_timeout);
    options.max_connections = static_cast<std::size_t>(s.max_connections);
    options.frame_timeout = to_ms(s.frame_timeout);
    options.hello_timeout = to_ms(s.hello_timeout);
    return options;
}

// Serves until a stop request comes: 0, or 1 when it cannot serve.
int serve(crateemu::Scenario scenario, const crateemu::ServerOptions& options,
          crateemu::platform::StopRequests& stop_requests) {
    crateemu::Server server(std::move(scenario), options);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    std::cout << "listening on " << server.address() << '\n';
    if (options.control) {
        std::cout << "control on " << server.control_address() << '\n';
    }
    std::cout << std::flush;

    const std::string request = stop_requests.wait();
    if (!options.quiet) {
        // One write: the server thread may be logging at the same moment.
        std::cerr << (std::string(kProgram) + ": " + crateemu::utc_timestamp() + " " + request +
                      ", stopping\n");
    }
    server.stop();
    std::cout << std::flush;
    std::cerr << std::flush;
    stop_requests.done();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A client's socket must never take the number of a closed standard stream and get the log.
    synctest::cli::ClaimStandardDescriptors();
    crateemu::platform::binary_standard_streams();
    // A Windows console is written in UTF-16; files and pipes get the bytes.
    const synctest::cli::ConsoleStandardStreams console;
    CLI::App app{"Stands in for the crate server, its crates and modules, for clients on this "
                 "machine or the lab's network.",
                 kProgram};
    synctest::cli::ConfigureHelp(app, std::string(kProgram) + " " + CRATE_EMULATOR_VERSION);
    app.footer("When ready it prints \"listening on HOST:PORT\" (and \"control on HOST:PORT\") on "
               "standard output.\n"
               "\n"
               "Exit status:\n"
               "  0  stopped by " +
               std::string(crateemu::platform::stop_request_names()) +
               "\n"
               "  1  it cannot serve (an address in use, say)\n"
               "  2  a bad option or scenario");
    Settings settings;
    declare_options(app, settings);
    if (const auto status =
            parse_command_line(app, crateemu::platform::utf8_arguments(argc, argv))) {
        return *status;
    }
    Address listen;
    Address control;
    if (const auto status = check_addresses(settings, listen, control)) {
        return *status;
    }
    std::optional<crateemu::Scenario> scenario = load(settings);
    if (!scenario) {
        return 2;
    }
    // Before the server's threads start, so that they inherit the blocked signals.
    crateemu::platform::StopRequests stop_requests;
    const crateemu::ServerOptions options = server_options(settings, listen, control);
    raise_descriptor_limit(options.max_connections, settings.quiet);
    return serve(std::move(*scenario), options, stop_requests);
}

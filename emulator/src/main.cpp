// crate-emulator: serves a scenario's crates until asked to stop (SIGINT or SIGTERM; on
// Windows the console's events or the named stop event).
#include <algorithm>
#include <cerrno>
#include <charconv>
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

#include "synctest/helpformatter.h"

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
    const auto colon = text.rfind(':');
    if (!text.empty() && (text.front() == '[' || text.find(':') != colon)) {
        return option + ": " + text +
               ": IPv6 is not served: the client reaches only IPv4 addresses (a 32-bit "
               "server address)";
    }
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return option + ": expected HOST:PORT, not " + text;
    }
    const std::string host = text.substr(0, colon);
    const std::string port_text = text.substr(colon + 1);
    unsigned long port = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc{} && end == port_text.data() + port_text.size() && port > 65535)) {
        return option + ": port " + port_text + " is outside 0..65535";
    }
    if (ec != std::errc{} || end != port_text.data() + port_text.size()) {
        return option + ": port " + port_text + " is not a number";
    }
    asio::error_code bad_host;
    asio::ip::make_address_v4(host, bad_host);
    if (host != "localhost" && bad_host) {
        return option + ": " + host + " is not an IPv4 address (or localhost)";
    }
    out.host = host;
    out.port = static_cast<std::uint16_t>(port);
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
            errno = 0;
            const double d = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || errno != 0 ||
                !std::isfinite(d)) {
                return text + " is not a number";
            }
            if (d < lo || d > hi) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "%s is outside %g..%g", text.c_str(), lo, hi);
                return buf;
            }
            return {};
        },
        "", "");
    return v;
}

std::chrono::milliseconds to_ms(double seconds) {
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// Enough descriptors for the connections allowed: the usual soft limit of 1024 would stop
// accepting before the default cap is reached.
void raise_descriptor_limit(std::size_t connections, bool quiet) {
    const std::size_t wanted = connections + 64;
    const std::size_t allowed = crateemu::platform::raise_socket_limit(wanted);
    if (allowed < wanted && !quiet) {
        std::cerr << (std::string(kProgram) + ": " + crateemu::utc_timestamp() + " only " +
                      std::to_string(allowed) + " descriptors allowed; fewer than " +
                      std::to_string(connections) + " connections will be served\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    crateemu::platform::binary_standard_streams();
    std::vector<std::string> args = crateemu::platform::utf8_arguments(argc, argv);
    CLI::App app{"Stands in for the crate server, its crates and modules, for clients on this "
                 "machine or the lab's network.",
                 kProgram};
    synctest::cli::ConfigureHelp(app, std::string(kProgram) + " " + CRATE_EMULATOR_VERSION);
    app.footer("When ready it prints \"listening on HOST:PORT\" (and \"control on HOST:PORT\") on "
               "standard output.\n"
               "\n"
               "Exit status:\n"
               "  0  stopped by SIGINT or SIGTERM\n"
               "  1  it cannot serve (an address in use, say)\n"
               "  2  a bad option or scenario");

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

    app.add_option("--scenario", scenario_path,
                   "Scenario to serve: a JSON file, or the name of a ready scenario installed "
                   "with the program (default: the built-in default scenario)")
        ->option_text("FILE");
    app.add_option("--listen", listen_text,
                   "Address to serve on (default: 127.0.0.1:40711; port 0 picks a free one)")
        ->option_text("HOST:PORT");
    app.add_option("--speed", speed,
                   "Crate time per real time, 0..1000 (default: 1; 0 = unpaced, as fast as the "
                   "client reads)")
        ->option_text("FACTOR")
        ->check(finite_range(0.0, 1000.0));
    app.add_flag("-q,--quiet", quiet, "No log on standard error");
    auto* control = app.add_option("--control", control_text,
                                   "Serve the control port here (loopback only, see "
                                   "--control-any; port 0 picks a free one)")
                        ->option_text("HOST:PORT");
    app.add_flag("--control-any", control_any,
                 "Allow a --control address that is not loopback (anyone who reaches it can "
                 "drop every connection)")
        ->needs(control);
    app.add_option("--control-idle-timeout", control_idle_timeout,
                   "Close a control connection that has sent nothing for this long, in seconds "
                   "(default: 300; 0 = never)")
        ->option_text("SECONDS")
        ->check(finite_range(0.0, 86400.0))
        ->needs(control);
    app.add_option("--max-connections", max_connections,
                   "Client connections open at once, 1..1000000 (default: 1024)")
        ->option_text("N")
        ->check(CLI::Range(1LL, 1000000LL));
    app.add_option("--frame-timeout", frame_timeout,
                   "Close a connection whose frame is unfinished after this many seconds "
                   "(default: 10)")
        ->option_text("SECONDS")
        ->check(finite_range(0.001, 86400.0));
    app.add_option("--hello-timeout", hello_timeout,
                   "Close a connection that has not said Hello after this many seconds "
                   "(default: 10)")
        ->option_text("SECONDS")
        ->check(finite_range(0.001, 86400.0));

    const auto option_error = [](const std::string& message) {
        std::cerr << kProgram << ": " << message << "\nRun with --help for more information.\n";
        return 2;
    };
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
        return option_error(e.what());
    }

    Address listen;
    if (const std::string problem = parse_address("--listen", listen_text, listen);
        !problem.empty()) {
        return option_error(problem);
    }
    Address control_address;
    if (!control_text.empty()) {
        if (const std::string problem = parse_address("--control", control_text, control_address);
            !problem.empty()) {
            return option_error(problem);
        }
        if (!control_any && !loopback(control_address.host)) {
            return option_error("--control: " + control_address.host +
                                " is not a loopback address (give --control-any to serve "
                                "control there)");
        }
    }

    crateemu::Scenario scenario;
    try {
        if (scenario_path) {
            const std::string folder = crateemu::platform::program_folder();
            const auto installed = crateemu::installed_scenarios(
                std::filesystem::path(std::u8string(folder.begin(), folder.end())));
            // A name found nowhere is read as given, so the system says what is wrong with it.
            const auto found = crateemu::find_scenario(*scenario_path, installed);
            const std::u8string path = found ? found->u8string() : std::u8string();
            scenario = crateemu::load_scenario(found ? std::string(path.begin(), path.end())
                                                     : *scenario_path);
        } else {
            scenario = crateemu::default_scenario();
        }
    } catch (const crateemu::ScenarioError& e) {
        std::cerr << kProgram << ": scenario " << e.what() << '\n';
        return 2;
    }

    // Before the server's threads start, so that they inherit the blocked signals.
    crateemu::platform::StopRequests stop_requests;

    crateemu::ServerOptions options;
    options.host = listen.host;
    options.port = listen.port;
    options.speed = speed;
    options.quiet = quiet;
    options.control = !control_text.empty();
    options.control_host = control_address.host;
    options.control_port = control_address.port;
    options.control_idle_timeout = to_ms(control_idle_timeout);
    options.max_connections = static_cast<std::size_t>(max_connections);
    options.frame_timeout = to_ms(frame_timeout);
    options.hello_timeout = to_ms(hello_timeout);
    raise_descriptor_limit(options.max_connections, quiet);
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
    if (!quiet) {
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

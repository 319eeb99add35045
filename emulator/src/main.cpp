// crate-emulator [--scenario FILE] [--listen HOST:PORT] [--speed FACTOR] [--quiet]
#include <pthread.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "crateemu/server.h"

namespace {

constexpr const char* kUsage =
    "usage: crate-emulator [--scenario FILE] [--listen HOST:PORT] [--speed FACTOR] [--quiet]\n"
    "  --scenario FILE     scenario JSON (default: the built-in default scenario)\n"
    "  --listen HOST:PORT  address to serve on (default 127.0.0.1:40711; port 0 = any free)\n"
    "  --speed FACTOR      crate time per real time (default 1; 0 = unpaced)\n"
    "  --quiet             no client log on standard error\n";

int usage(const std::string& problem) {
    std::cerr << "crate-emulator: " << problem << '\n' << kUsage;
    return 2;
}

struct Options {
    std::optional<std::string> scenario;
    std::string host = "127.0.0.1";
    std::uint16_t port = 40711;
    double speed = 1.0;
    bool quiet = false;
};

bool parse_listen(const std::string& text, Options& o) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    unsigned port = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, port);
    if (ec != std::errc{} || end != last || port > 65535) {
        return false;
    }
    o.host = text.substr(0, colon);
    o.port = static_cast<std::uint16_t>(port);
    return true;
}

bool parse_speed(const std::string& text, double& speed) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0.0 ||
        v > 1000.0) {
        return false;
    }
    speed = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--scenario") {
            o.scenario = value();
            if (!o.scenario) {
                return usage("--scenario needs a file");
            }
        } else if (arg == "--listen") {
            const auto v = value();
            if (!v || !parse_listen(*v, o)) {
                return usage("--listen needs HOST:PORT");
            }
        } else if (arg == "--speed") {
            const auto v = value();
            if (!v || !parse_speed(*v, o.speed)) {
                return usage("--speed needs a factor 0..1000 (0 = unpaced)");
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            return usage("unknown argument " + arg);
        }
    }

    crateemu::Scenario scenario;
    try {
        scenario = o.scenario ? crateemu::load_scenario(*o.scenario) : crateemu::default_scenario();
    } catch (const crateemu::ScenarioError& e) {
        std::cerr << "crate-emulator: scenario " << e.what() << '\n';
        return 2;
    }

    // Signals are taken by sigwait below, never by a handler on some other thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    crateemu::ServerOptions options;
    options.host = o.host;
    options.port = o.port;
    options.speed = o.speed;
    options.quiet = o.quiet;
    crateemu::Server server(std::move(scenario), options);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "crate-emulator: " << e.what() << '\n';
        return 1;
    }
    std::cout << "listening on " << server.address() << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    if (!o.quiet) {
        std::cerr << "crate-emulator: " << (received == SIGINT ? "SIGINT" : "SIGTERM")
                  << ", stopping\n";
    }
    server.stop();
    return 0;
}

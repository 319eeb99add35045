// The HOST:PORT texts every reader of one is tested with, and what each reader makes of them:
// the check's --server and --metrics-listen, the emulator's --listen and the client library's
// LTR_SERVER. Side by side, so that a change to one reader's rules shows against the others'.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace testsupport {

struct HostPortCase {
    std::string_view text;
    // The check's --server and the library's LTR_SERVER: the address as A.B.C.D:PORT, or "-"
    // for a refusal.
    std::string_view server;
    std::string_view library;
    // The check's --metrics-listen: the address the metrics are served on, or "-".
    std::string_view metrics;
    // The emulator's --listen: "ok" when it serves there, else its message after "--listen: "
    // ("IPv6": the text, then kIpv6).
    std::string_view emulator;
};

inline constexpr std::string_view kIpv6 =
    ": IPv6 is not served: the client reaches only IPv4 addresses (a 32-bit server address)";

// clang-format off
inline constexpr std::array<HostPortCase, 29> kHostPortCases{{
    {"127.0.0.1:40711", "127.0.0.1:40711", "127.0.0.1:40711", "127.0.0.1:40711", "ok"},
    {"localhost:5", "127.0.0.1:5", "127.0.0.1:5", "127.0.0.1:5", "ok"},
    {"10.1.2.3:65535", "10.1.2.3:65535", "10.1.2.3:65535", "10.1.2.3:65535", "ok"},
    {"127.0.0.1:0080", "127.0.0.1:80", "127.0.0.1:80", "127.0.0.1:80", "ok"},
    {"127.0.0.1:0", "-", "-", "127.0.0.1:0", "ok"},
    {"localhost:0", "-", "-", "127.0.0.1:0", "ok"},
    {"127.0.0.1:65536", "-", "-", "-", "port 65536 is outside 0..65535"},
    {"127.0.0.1:99999999999999999999", "-", "-", "-",
     "port 99999999999999999999 is outside 0..65535"},
    {"127.0.0.1:-1", "-", "-", "-", "port -1 is not a number"},
    {"127.0.0.1:+80", "-", "-", "-", "port +80 is not a number"},
    {"127.0.0.1:80x", "-", "-", "-", "port 80x is not a number"},
    {"127.0.0.1: 80", "-", "-", "-", "port  80 is not a number"},
    {"127.0.0.1:70000x", "-", "-", "-", "port 70000x is not a number"},
    {"127.0.0.1", "-", "-", "-", "expected HOST:PORT, not 127.0.0.1"},
    {"127.0.0.1:", "-", "-", "-", "expected HOST:PORT, not 127.0.0.1:"},
    {":40711", "-", "-", "127.0.0.1:40711", "expected HOST:PORT, not :40711"},
    {"9464", "-", "-", "127.0.0.1:9464", "expected HOST:PORT, not 9464"},
    {":", "-", "-", "-", "expected HOST:PORT, not :"},
    {"", "-", "-", "-", "expected HOST:PORT, not "},
    {"[::1]:40711", "-", "-", "-", "IPv6"},
    {"::1:40711", "-", "-", "-", "IPv6"},
    {"1.2.3.4:5:6", "-", "-", "-", "IPv6"},
    {"[5", "-", "-", "-", "IPv6"},
    {"no-such-host.invalid:40711", "-", "-", "-",
     "no-such-host.invalid is not an IPv4 address (or localhost)"},
    {"999.1.1.1:5", "-", "-", "999.1.1.1:5", "999.1.1.1 is not an IPv4 address (or localhost)"},
    {"1.2.3.4.5:6", "-", "-", "1.2.3.4.5:6", "1.2.3.4.5 is not an IPv4 address (or localhost)"},
    {" 127.0.0.1:5", "-", "-", "-", " 127.0.0.1 is not an IPv4 address (or localhost)"},
    {"a b:1", "-", "-", "-", "a b is not an IPv4 address (or localhost)"},
    {"{port}:1", "-", "-", "-", "{port} is not an IPv4 address (or localhost)"},
}};
// clang-format on

// The emulator's message for a refused case, after "--listen: ".
inline std::string EmulatorMessage(const HostPortCase& c) {
    return c.emulator == "IPv6" ? std::string(c.text) + std::string(kIpv6)
                                : std::string(c.emulator);
}

} // namespace testsupport

// HOST:PORT texts, read one way for every program and the client library: each reader gives its
// own rules (port 0, the host left out, what a host may be) and its own messages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace synctest {

struct HostPort {
    std::string host; // as given, or as the reader's host rule rewrote it
    std::uint16_t port = 0;
};

struct HostPortRules {
    // Port 0 is taken (a listener's "any free port"); otherwise it is out of range.
    bool port_zero = false;
    // "PORT" and ":PORT" are taken, with an empty host for the host rule to fill in.
    bool host_optional = false;
    // The reader's check of the host, which may rewrite it ("localhost" to "127.0.0.1", say);
    // false refuses it. Without one every host is taken.
    std::function<bool(std::string& host)> host;
};

// The reader's sentence for each way a text is refused, with "{text}" standing for the whole
// text, "{host}" for the part before the last ':' and "{port}" for the part after it.
struct HostPortMessages {
    std::string ipv6; // a '[' first or a second ':'
    std::string
        not_host_port; // no ':', nothing before it (unless the host is optional) or after it
    std::string port_not_number;
    std::string port_range; // above 65535, or 0 where it is not taken
    std::string bad_host;   // refused by the host rule

    // The same sentence for every refusal.
    static HostPortMessages All(const std::string& sentence);
};

struct HostPortResult {
    std::optional<HostPort> value;
    std::string error; // the reader's message when there is no value
};

// Checked in this order: IPv6, the shape, the port, the host.
HostPortResult ParseHostPort(std::string_view text, const HostPortRules& rules,
                             const HostPortMessages& messages = {});

// Four decimal parts 0..255 separated by '.', without leading zeros ("10.1.2.3"): the address
// in host byte order.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

} // namespace synctest

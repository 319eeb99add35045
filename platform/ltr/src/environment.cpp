/*
 * Reads a server text through the shared parser with its default rules, so port 0 and a missing
 * host are refused; the host rule resolves the address into a captured local.
 */
#include "environment.h"

#include "socket.h"
#include "synctest/hostport.h"

namespace ltr {

std::optional<ServerAddress> parse_server(const std::string& text) {
    std::uint32_t address = 0;
    synctest::HostPortRules rules;
    rules.host = [&address](std::string& host) {
        const auto resolved = resolve_ipv4(host);
        address = resolved.value_or(0);
        return resolved.has_value();
    };
    const synctest::HostPortResult parsed = synctest::ParseHostPort(text, rules);
    if (!parsed.value) {
        return std::nullopt;
    }
    return ServerAddress{address, parsed.value->port};
}

} // namespace ltr

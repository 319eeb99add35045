/*
 * Splits HOST:PORT at the last colon, checks the port, then resolves the host, so a bad port costs
 * no name lookup.
 */
#include "environment.h"

#include <charconv>

#include "socket.h"

namespace ltr {

std::optional<ServerAddress> parse_server(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return std::nullopt;
    }
    const std::string host = text.substr(0, colon);
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(first, last, port);
    // end must reach last, so "80x" is refused; parsing into unsigned lets 65536 show as too large
    // before the narrowing cast.
    if (ec != std::errc{} || end != last || port == 0 || port > 65535) {
        return std::nullopt;
    }
    const auto address = resolve_ipv4(host);
    if (!address) {
        return std::nullopt;
    }
    return ServerAddress{*address, static_cast<std::uint16_t>(port)};
}

} // namespace ltr

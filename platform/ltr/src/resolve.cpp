#include "resolver.h"

#include "socket.h"

// The IPv4 address of a host through the system's resolver, the same call on every system.
namespace ltr {

std::optional<std::uint32_t> resolve_ipv4(const std::string& host) {
    if (!native::start()) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const std::uint32_t address = ntohl(in->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

} // namespace ltr

// Process-wide client settings behind ltrclient.h.
#pragma once

#include <chrono>
#include <cstdint>

namespace ltr {

struct ServerAddress {
    std::uint32_t address;
    std::uint16_t port;
};

ServerAddress default_server();
std::chrono::milliseconds connect_timeout();
std::chrono::milliseconds request_timeout();

} // namespace ltr

// Error lines of the client: "ltr: <call> <peer>: <what> (<status text>)". Only failure paths
// log; a successful call, above all a receive, stays silent.
#pragma once

#include <cstdint>
#include <string>

namespace ltr {

std::string peer_text(std::uint32_t address, std::uint16_t port);
void log_error(const char* call, const std::string& peer, const std::string& what,
               std::int32_t status) noexcept;

} // namespace ltr

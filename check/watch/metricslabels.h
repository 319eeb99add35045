// The text of the watch's metrics options, the same whether or not the build can serve them.
#pragma once

#include <optional>
#include <string>

namespace check {

// "--metrics-listen": "A.B.C.D:PORT", "localhost:PORT", ":PORT" or "PORT" (the last two on
// 127.0.0.1), port 0..65535,
// 0 letting the system choose. The address to bind, or nullopt for text that is none.
std::optional<std::string> MetricsListenAddress(const std::string& text);

} // namespace check

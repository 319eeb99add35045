// What the process environment says about the client: the default server (LTR_SERVER=HOST:PORT)
// and whether error lines go to standard error (LTR_LOG=stderr). Read once, at first need.
#pragma once

#include <optional>
#include <string>

#include "settings.h"

namespace ltr {

// HOST is an IPv4 address or a name that resolves to one, PORT 1..65535. Nothing else passes.
std::optional<ServerAddress> parse_server(const std::string& text);

} // namespace ltr

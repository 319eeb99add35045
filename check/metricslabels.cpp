/*
 * Turns option values into the text the metrics exporter uses: a listening address in HOST:PORT
 * form, and a label value for the sync type. Both functions are pure and work on their argument
 * alone.
 */
#include "metricslabels.h"

#include <charconv>

#include "asciitext.h"
#include "metrics.h"
#include "moduleconfig.h"

namespace check {

std::optional<std::string> MetricsListenAddress(const std::string& text) {
    const auto colon = text.rfind(':');
    std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    unsigned value = 0;
    const auto [rest, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use up the whole port text, so "94x" is refused although its first digits
    // parse. Port 0 is accepted.
    if (port.empty() || error != std::errc() || rest != port.data() + port.size() ||
        value > 65535) {
        return std::nullopt;
    }
    // IPv4 only: the exporter's server takes no bracketed IPv6 here.
    if (host == "localhost") {
        host = "127.0.0.1";
    }
    for (const char c : host) {
        if (!((c >= '0' && c <= '9') || c == '.')) {
            return std::nullopt;
        }
    }
    if (host.empty()) {
        host = "127.0.0.1";
    }
    return host + ":" + std::to_string(value);
}

std::string SyncTypeLabel(const std::optional<std::int32_t>& syncType) {
    // An index outside the caption table gets the same label as no sync type at all, which also
    // keeps the lookup below in bounds.
    if (!syncType || *syncType < 0 ||
        *syncType >= static_cast<std::int32_t>(SyncTypeCaptions.size())) {
        return "unchanged";
    }
    std::string label;
    // Captions are lowered, spaces become underscores and dots are dropped.
    for (const char c : AsciiLower(std::string(SyncTypeCaptions[*syncType]))) {
        if (c == ' ') {
            label.push_back('_');
        } else if (c != '.') {
            label.push_back(c);
        }
    }
    return label;
}

} // namespace check

/*
 * Normalises the metrics listen address to IPv4 host:port form and turns a sync type number into a
 * metric label, with no dependence on the exporter library.
 */
#include "watch/metricslabels.h"

#include "moduleconfig.h"
#include "report/asciitext.h"
#include "synctest/hostport.h"
#include "watch/metrics.h"

namespace check {

std::optional<std::string> MetricsListenAddress(const std::string& text) {
    synctest::HostPortRules rules;
    rules.port_zero = true;
    rules.host_optional = true;
    // IPv4 only: the exporter's server takes no bracketed IPv6 here.
    rules.host = [](std::string& host) {
        if (host.empty() || host == "localhost") {
            host = "127.0.0.1";
        }
        return host.find_first_not_of("0123456789.") == std::string::npos;
    };
    const synctest::HostPortResult parsed = synctest::ParseHostPort(text, rules);
    if (!parsed.value) {
        return std::nullopt;
    }
    return parsed.value->host + ":" + std::to_string(parsed.value->port);
}

std::string SyncTypeLabel(const std::optional<std::int32_t>& syncType) {
    // An absent or out-of-range number has no caption to index.
    if (!syncType || *syncType < 0 ||
        *syncType >= static_cast<std::int32_t>(SyncTypeCaptions.size())) {
        return "unchanged";
    }
    std::string label;
    // Lower case, spaces to underscores, dots dropped: a caption like Ext. Start would give
    // ext_start.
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

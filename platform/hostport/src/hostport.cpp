/*
 * Splits a HOST:PORT text at its last colon, checks the pieces in a fixed order and returns either
 * the value or one message. The pieces are views into the caller's text, used both by the checks
 * and by Fill when a check refuses. The dotted-quad reader is separate and shares no state with
 * this.
 */
#include "synctest/hostport.h"

#include <charconv>

namespace synctest {
namespace {

struct Parts {
    std::string_view text;
    std::string_view host;
    std::string_view port;
};

// The sentence with its placeholders filled in, in one pass, so that a text holding "{host}"
// stays as it is.
std::string Fill(const std::string& sentence, const Parts& parts) {
    std::string out;
    for (std::size_t at = 0; at < sentence.size();) {
        // With no '{' left, close is npos too, so one test covers both a missing and an unclosed
        // brace, and the rest is copied unchanged.
        const auto open = sentence.find('{', at);
        const auto close = open == std::string::npos ? open : sentence.find('}', open);
        if (close == std::string::npos) {
            out.append(sentence, at);
            break;
        }
        out.append(sentence, at, open - at);
        const std::string_view name(sentence.data() + open + 1, close - open - 1);
        if (name == "text") {
            out.append(parts.text);
        } else if (name == "host") {
            out.append(parts.host);
        } else if (name == "port") {
            out.append(parts.port);
        } else {
            // An unknown name keeps its braces, so "{x}" comes out as "{x}".
            out.append(sentence, open, close + 1 - open);
        }
        at = close + 1;
    }
    return out;
}

enum class PortError { kNone, kNotNumber, kRange };

// Decimal digits only, as far as the whole text; a number too long for the parser is out of
// range, like one above 65535.
PortError ParsePort(std::string_view text, bool zero, std::uint16_t& out) {
    unsigned long value = 0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    // Overflow counts as out of range even with other characters after the digits, whereas
    // "70000x" fits the type, stops before the end and is not a number.
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc{} && end == last && value > 65535)) {
        return PortError::kRange;
    }
    if (ec != std::errc{} || end != last) {
        return PortError::kNotNumber;
    }
    if (value == 0 && !zero) {
        return PortError::kRange;
    }
    out = static_cast<std::uint16_t>(value);
    return PortError::kNone;
}

} // namespace

HostPortMessages HostPortMessages::All(const std::string& sentence) {
    return {sentence, sentence, sentence, sentence, sentence};
}

HostPortResult ParseHostPort(std::string_view text, const HostPortRules& rules,
                             const HostPortMessages& messages) {
    const auto colon = text.rfind(':');
    const bool has_colon = colon != std::string_view::npos;
    // Without a colon the whole text is the port, which lets "8080" pass when the host is
    // optional.
    const Parts parts{text, has_colon ? text.substr(0, colon) : std::string_view(),
                      has_colon ? text.substr(colon + 1) : text};
    const auto refuse = [&](const std::string& sentence) {
        return HostPortResult{std::nullopt, Fill(sentence, parts)};
    };
    // First and last colon differ only when there are two or more; with none, both searches give
    // npos and agree.
    if (!text.empty() && (text.front() == '[' || text.find(':') != colon)) {
        return refuse(messages.ipv6);
    }
    if (parts.port.empty() || (!rules.host_optional && (!has_colon || colon == 0))) {
        return refuse(messages.not_host_port);
    }
    HostPort value;
    switch (ParsePort(parts.port, rules.port_zero, value.port)) {
    case PortError::kNotNumber:
        return refuse(messages.port_not_number);
    case PortError::kRange:
        return refuse(messages.port_range);
    case PortError::kNone:
        break;
    }
    value.host = std::string(parts.host);
    // The rule works on a copy, so a refusal's "{host}" still shows the host as given.
    if (rules.host && !rules.host(value.host)) {
        return refuse(messages.bad_host);
    }
    return {std::move(value), {}};
}

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
        const std::size_t start = at;
        std::uint32_t value = 0;
        // Stopping at three digits keeps the value within 999; a fourth digit then fails the check
        // for '.' or for the end.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
            return std::nullopt;
        }
        address = (address << 8) | value;
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return address;
}

} // namespace synctest

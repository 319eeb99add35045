// The LTR_SERVER value as the client reads it: HOST:PORT with an IPv4 host (or a name that
// resolves to one) and a port 1..65535, nothing more and nothing less.
#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "host_port_cases.h"

namespace {

TEST(ServerText, AcceptedValues) {
    const struct {
        const char* text;
        std::uint32_t address;
        std::uint16_t port;
    } cases[] = {
        {"127.0.0.1:40711", 0x7F000001u, 40711},
        {"10.1.2.3:1", 0x0A010203u, 1},
        {"192.168.255.254:65535", 0xC0A8FFFEu, 65535},
        {"localhost:5000", 0x7F000001u, 5000},
    };
    for (const auto& c : cases) {
        const auto parsed = ltr::parse_server(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->address, c.address) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

TEST(ServerText, RefusedValues) {
    for (const char* text : {"", "127.0.0.1", "127.0.0.1:", ":40711", "127.0.0.1:0",
                             "127.0.0.1:65536", "127.0.0.1:99999999999", "127.0.0.1:-1",
                             "127.0.0.1:+80", "127.0.0.1:80x", "127.0.0.1: 80", "127.0.0.1:40711:1",
                             "[::1]:40711", "::1:40711", "no-such-host.invalid:40711"}) {
        EXPECT_FALSE(ltr::parse_server(text).has_value()) << '"' << text << '"';
    }
}

// The shared table of HOST:PORT texts, each as LTR_SERVER would give it.
TEST(ServerText, HostPortTable) {
    for (const auto& c : testsupport::kHostPortCases) {
        const std::string text(c.text);
        const auto parsed = ltr::parse_server(text);
        std::string got = "-";
        if (parsed) {
            const std::uint32_t a = parsed->address;
            got = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                  std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF) + ":" +
                  std::to_string(parsed->port);
        }
        EXPECT_EQ(got, c.library) << '"' << text << '"';
    }
}

} // namespace

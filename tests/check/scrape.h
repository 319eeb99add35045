// A scrape of /metrics as Prometheus takes it, for the tests that read the watch's figures: one
// GET over HTTP/1.0 and the sample lines by series.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <asio.hpp>

#include "socket_wait.h"

namespace check_test {

// A scrape: each sample line's "name{labels}" with its value.
using Samples = std::map<std::string, double>;

// GET /metrics over HTTP/1.0, so the server closes the connection at the end of the body.
inline std::string HttpGet(std::uint16_t port, const std::string& path) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket, asio::buffer("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!testsupport::SocketReadable(static_cast<std::intptr_t>(socket.native_handle()),
                                         1000)) {
            continue;
        }
        char buf[8192];
        asio::error_code ec;
        const std::size_t n = socket.read_some(asio::buffer(buf), ec);
        if (ec) {
            break;
        }
        reply.append(buf, n);
    }
    return reply;
}

inline Samples ParseExposition(const std::string& body) {
    Samples samples;
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto space = line.rfind(' ');
        if (space == std::string::npos) {
            ADD_FAILURE() << "not a sample line: " << line;
            continue;
        }
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

// The sum over the series of `name` whose labels include each of `labels` ("kind=\"open\"");
// nullopt when there is none.
inline std::optional<double> Value(const Samples& samples, const std::string& name,
                                   const std::vector<std::string>& labels = {}) {
    std::optional<double> sum;
    for (const auto& [series, value] : samples) {
        if (series.rfind(name + "{", 0) != 0 && series != name) {
            continue;
        }
        const bool all = std::all_of(labels.begin(), labels.end(), [&](const std::string& l) {
            return series.find(l) != std::string::npos;
        });
        if (all) {
            sum = sum.value_or(0) + value;
        }
    }
    return sum;
}

inline double Count(const Samples& s, const std::string& name,
                    const std::vector<std::string>& l = {}) {
    return Value(s, name, l).value_or(-1);
}

// GET /metrics and its samples; empty when the reply has no body.
inline Samples ScrapeMetrics(std::uint16_t port) {
    const std::string reply = HttpGet(port, "/metrics");
    const auto body = reply.find("\r\n\r\n");
    EXPECT_NE(body, std::string::npos) << reply;
    return body == std::string::npos ? Samples{} : ParseExposition(reply.substr(body + 4));
}

} // namespace check_test

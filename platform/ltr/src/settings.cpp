#include "settings.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "log.h"
#include "ltrapi.h"
#include "ltrclient.h"

namespace ltr {
namespace {

std::atomic<std::uint32_t> g_address{LTR_DEFAULT_SERVER_ADDRESS};
std::atomic<std::uint16_t> g_port{LTR_DEFAULT_SERVER_PORT};
std::atomic<std::uint32_t> g_connect_ms{1500};
std::atomic<std::uint32_t> g_request_ms{3000};
std::atomic<LtrClientLogSink> g_sink{nullptr};

} // namespace

ServerAddress default_server() {
    return {g_address.load(), g_port.load()};
}
std::chrono::milliseconds connect_timeout() {
    return std::chrono::milliseconds(g_connect_ms.load());
}
std::chrono::milliseconds request_timeout() {
    return std::chrono::milliseconds(g_request_ms.load());
}

std::string peer_text(std::uint32_t address, std::uint16_t port) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", (address >> 24) & 0xFFu,
                  (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu,
                  static_cast<unsigned>(port));
    return text;
}

void log_error(const char* call, const std::string& peer, const std::string& what,
               std::int32_t status) noexcept try {
    const std::string line = std::string("ltr: ") + call + (peer.empty() ? "" : " ") + peer + ": " +
                             what + " (" + LTR_GetErrorString(status) + ")";
    if (LtrClientLogSink sink = g_sink.load()) {
        sink(line.c_str());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
} catch (...) {
    // A log line that cannot be built is dropped; the status still reaches the caller.
}

} // namespace ltr

extern "C" void LtrClientSetDefaultServer(uint32_t address, uint16_t port) {
    ltr::g_address.store(address);
    ltr::g_port.store(port);
}

extern "C" void LtrClientSetTimeouts(uint32_t connect_ms, uint32_t request_ms) {
    if (connect_ms != 0) {
        ltr::g_connect_ms.store(connect_ms);
    }
    if (request_ms != 0) {
        ltr::g_request_ms.store(request_ms);
    }
}

extern "C" void LtrClientSetLogSink(LtrClientLogSink sink) {
    ltr::g_sink.store(sink);
}

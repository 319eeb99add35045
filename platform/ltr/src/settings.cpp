/*
 * Keeps the client's process-wide defaults in atomics and formats its error lines. The server
 * address and the log choice can come from the environment, which is read once, before the first
 * use or change of either; a value set through the API is therefore never overwritten by that
 * read. The two timeouts have built-in values and change only through their setter.
 */
#include "settings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "environment.h"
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
std::atomic<bool> g_log_to_stderr{false};
std::once_flag g_environment_read;

// The environment gives the starting values; the settings calls change them afterwards, so a
// test or tool that points the client somewhere keeps its choice whatever LTR_SERVER says.
void read_environment() {
    // Threads that arrive together wait here until the one run ends, so none goes on with values
    // not yet read. Later changes to the variables go unnoticed.
    std::call_once(g_environment_read, [] {
        const char* log = std::getenv("LTR_LOG");
        g_log_to_stderr.store(log != nullptr && std::strcmp(log, "stderr") == 0);
        const char* server = std::getenv("LTR_SERVER");
        if (server == nullptr) {
            return;
        }
        if (const auto parsed = parse_server(server)) {
            g_address.store(parsed->address);
            g_port.store(parsed->port);
            return;
        }
        std::fprintf(stderr,
                     "ltr: LTR_SERVER=\"%s\" is not HOST:PORT (an IPv4 host and a port 1..65535); "
                     "using %s\n",
                     server,
                     peer_text(LTR_DEFAULT_SERVER_ADDRESS, LTR_DEFAULT_SERVER_PORT).c_str());
    });
}

} // namespace

ServerAddress default_server() {
    read_environment();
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

// Building the line may allocate and throw; the function-level try keeps that from ending the
// process through noexcept.
void log_error(const char* call, const std::string& peer, const std::string& what,
               std::int32_t status) noexcept try {
    const std::string line = std::string("ltr: ") + call + (peer.empty() ? "" : " ") + peer + ": " +
                             what + " (" + LTR_GetErrorString(status) + ")";
    read_environment();
    // A sink takes precedence over stderr. The text dies with this call, so a sink must copy what
    // it wants to keep.
    if (LtrClientLogSink sink = g_sink.load()) {
        sink(line.c_str());
    } else if (g_log_to_stderr.load()) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
} catch (...) {
    // A log line that cannot be built is dropped; the status still reaches the caller.
}

} // namespace ltr

extern "C" void LtrClientSetDefaultServer(uint32_t address, uint16_t port) {
    ltr::read_environment();
    ltr::g_address.store(address);
    ltr::g_port.store(port);
}

extern "C" void LtrClientSetTimeouts(uint32_t connect_ms, uint32_t request_ms) {
    // Zero leaves a timeout as it is: (0, 500) changes only the request bound.
    if (connect_ms != 0) {
        ltr::g_connect_ms.store(connect_ms);
    }
    if (request_ms != 0) {
        ltr::g_request_ms.store(request_ms);
    }
}

// A null sink hands the choice back to what LTR_LOG said.
extern "C" void LtrClientSetLogSink(LtrClientLogSink sink) {
    ltr::read_environment();
    ltr::g_sink.store(sink);
}

// The emulated crate server: serves a scenario's crates over TCP on its own thread. Tests run
// it in-process on an ephemeral port; the crate-emulator executable wraps it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crateemu/scenario.h"

namespace crateemu {

// Which data connections or modules a fault applies to: every one, a crate's, or one module's.
struct FaultTarget {
    std::string crate; // serial; empty: every crate
    unsigned slot = 0; // 1..16; 0: every slot of the crate
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;                      // 0 = pick a free port
    double speed = 1.0;                          // 1 = real time, 0 = unpaced
    bool quiet = true;                           // no client log on stderr
    std::function<void(const std::string&)> log; // optional sink for log lines (server thread)

    // The control port: off unless control is set; port 0 picks a free one.
    bool control = false;
    std::string control_host = "127.0.0.1";
    std::uint16_t control_port = 0;
    // A control connection that sends nothing for this long is closed; 0 = never.
    std::chrono::milliseconds control_idle_timeout{300000};

    // Client connections open at once; a connection beyond them is answered LTR_ERROR_SERVER_FULL
    // to its Hello and closed.
    std::size_t max_connections = 1024;
    // A frame begun and not finished, and a connection that has not said Hello, are closed
    // after these.
    std::chrono::milliseconds frame_timeout{10000};
    std::chrono::milliseconds hello_timeout{10000};
};

class Server {
public:
    Server(Scenario scenario, ServerOptions options);
    ~Server(); // stops and joins
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and serves on its own thread; throws std::runtime_error on bind failure.
    void start();
    void stop(); // idempotent
    std::uint16_t port() const;
    std::string address() const;         // "127.0.0.1:PORT"
    std::uint16_t control_port() const;  // 0 without a control port
    std::string control_address() const; // "127.0.0.1:PORT"

    // Faults on purpose (the same actions scenario events and the control port name). Each
    // returns once the server thread has carried it out. A target naming no known crate or
    // module does nothing.
    // Abruptly close the LTR11 module connections of the target.
    void drop_data_connections(const FaultTarget& target = {});
    void refuse_new_connections(bool refuse);
    // No Data frames for the target's modules; owed words follow.
    void stall_data(std::chrono::milliseconds duration, const FaultTarget& target = {});
    // The next data word sent (of the target) loses its tag (a foreign word).
    void corrupt_next_word(const FaultTarget& target = {});
    // Drops every connection, forgets module claims and sync types, lifts a refusal of new
    // connections and clears a pending stall or corruption.
    void restart();
    // The acquiring module `target` names (a crate and a slot) loses its next `count`
    // conversions; false when it is not acquiring.
    bool lose_words(const FaultTarget& target, std::uint64_t count);

    // Observation for tests: the crate's sync type, -1 for an unknown crate.
    std::int32_t sync_type(const std::string& serial) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Now, as log lines give it: 2026-01-02T03:04:05.678Z (UTC, milliseconds).
std::string utc_timestamp();

} // namespace crateemu

// The emulated crate server: serves a scenario's crates over TCP on its own thread. Tests run
// it in-process on an ephemeral port; the crate-emulator executable wraps it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "crateemu/scenario.h"

namespace crateemu {

struct ServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;                      // 0 = pick a free port
    double speed = 1.0;                          // 1 = real time, 0 = unpaced
    bool quiet = true;                           // no client log on stderr
    std::function<void(const std::string&)> log; // optional sink for log lines (server thread)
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
    std::string address() const; // "127.0.0.1:PORT"

    // Faults on purpose (the same actions scenario events name). Each returns once the server
    // thread has carried it out.
    void drop_data_connections(); // abruptly close every LTR11 module connection
    void refuse_new_connections(bool refuse);
    void stall_data(std::chrono::milliseconds duration); // no Data frames; owed words follow
    void corrupt_next_word(); // the next data word sent loses its tag (a foreign word)
    // Drops every connection, forgets module claims and sync types, lifts a refusal of new
    // connections and clears a pending stall or corruption.
    void restart();

    // Observation for tests: the crate's sync type, -1 for an unknown crate.
    std::int32_t sync_type(const std::string& serial) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace crateemu

// What every connection of one server shares: the io context of the server thread, the crates,
// crate time, the fault switches and the log. Used on the server thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <asio.hpp>

#include "crate_state.h"
#include "crateemu/pacing.h"
#include "crateemu/server.h"
#include "wire/messages.h"

namespace crateemu {

class Session;

class Core {
public:
    Core(Scenario scenario, ServerOptions options);

    asio::io_context io;
    const ServerOptions options;
    PacingClock clock;
    std::vector<std::unique_ptr<CrateState>> crates;
    std::unordered_set<std::shared_ptr<Session>> sessions;

    bool refusing = false;
    bool corrupt_pending = false;
    PacingClock::Clock::time_point stall_until{};

    void log(const std::string& line) const;
    CrateState* find_crate(const wire::Serial& serial) const;
    // Paced: the clock; unpaced: how far this crate's acquisitions have got.
    std::int64_t crate_now(const CrateState& crate) const;
    bool stalled() const { return PacingClock::Clock::now() < stall_until; }
    bool take_corruption() {
        const bool c = corrupt_pending;
        corrupt_pending = false;
        return c;
    }

    // The fault actions; scenario events and in-process tests both come here.
    void drop_data_connections();
    void drop_all_connections(const std::string& why);
    void refuse_new_connections(bool refuse);
    void restart();
    void stall_data(std::chrono::milliseconds duration);
    void corrupt_next_word();
};

std::string serial_text(const wire::Serial& serial);

} // namespace crateemu

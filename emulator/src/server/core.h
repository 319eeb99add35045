// What every connection of one server shares: the io context of the server thread, the crates,
// crate time, the fault switches and the log. Used on the server thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <asio.hpp>

#include "crateemu/pacing.h"
#include "crateemu/server.h"
#include "crateemu/sine_edges.h"
#include "model/crate_state.h"
#include "server/pacer.h"
#include "wire/messages.h"

namespace crateemu {

class Session;

class Core {
public:
    Core(Scenario scenario, ServerOptions options);

    asio::io_context io;
    const ServerOptions options;
    PacingClock clock;
    Pacer pacer{io, clock};
    std::vector<std::unique_ptr<CrateState>> crates;
    std::unordered_set<std::shared_ptr<Session>> sessions;
    // Connections beyond max_connections, each waiting for its Hello to be told the server is
    // full (a bounded few; the rest are closed at once).
    std::unordered_set<std::shared_ptr<Session>> turned_away;

    bool refusing = false;
    bool corrupt_pending = false;
    PacingClock::Clock::time_point stall_until{};
    asio::steady_timer refusal_end{io};
    std::uint64_t words_sent = 0;  // data words handed to client sockets, over the server's life
    std::size_t sessions_peak = 0; // most sessions at once since memory was last given back
    // Where every session makes its next Data frame and hands it to its socket: one buffer that
    // stays in the cache however many streams there are. A frame the socket does not take
    // whole moves to its session (see Session::pump()).
    std::vector<std::byte> frame_scratch;
    // The edges of the slow sines the acquisitions sample, one list for all who share a signal.
    SineEdgesCache sine_edges;

    // A line of the log: to the sink, and unless quiet to standard error with the time.
    void log(const std::string& line) const;
    CrateState* find_crate(const wire::Serial& serial) const;
    CrateState* find_crate(const std::string& serial) const;
    // Paced: the clock; unpaced: how far this crate's acquisitions have got.
    std::int64_t crate_now(const CrateState& crate) const;
    // Until when the module in `slot` of `crate` is held up (past: not at all).
    PacingClock::Clock::time_point stall_end(const CrateState& crate, unsigned slot) const;
    bool take_corruption(CrateState& crate, unsigned slot);

    // The fault actions; scenario events, the control port and in-process tests come here.
    // Each logs what it did and returns that text; an empty text from check_target() means the
    // target is one to act on, otherwise it says why not.
    std::string check_target(const FaultTarget& target) const;
    std::string drop_data_connections(const FaultTarget& target = {});
    void drop_all_connections(const std::string& why);
    // A session has gone: after many have, the freed memory goes back to the system.
    void session_gone();
    // For `seconds` when given (> 0), else until told otherwise or a restart.
    std::string refuse_new_connections(bool refuse, double seconds = 0.0);
    std::string restart();
    std::string stall_data(std::chrono::milliseconds duration, const FaultTarget& target = {});
    std::string corrupt_next_word(const FaultTarget& target = {});
    // The next `count` conversions of the module `target` names (a crate and a slot holding an
    // LTR11) do not happen; `done` is false, and the text says why, when no acquisition runs
    // there.
    std::string lose_words(const FaultTarget& target, std::uint64_t count, bool& done);
};

// "12.345 s" of crate time at `tick`.
std::string crate_time_text(std::int64_t tick);

std::string serial_text(const wire::Serial& serial);
// "all data connections", "EMU000001", "EMU000001 slot 2"
std::string target_text(const FaultTarget& target);

} // namespace crateemu

// One client connection: the protocol state machine, its output (replies waiting in a bounded
// queue, Data frames made only when the socket can take them) and, on an LTR11 connection, the
// running acquisition with its pacing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio.hpp>

#include "crateemu/adc_config.h"
#include "crateemu/word_source.h"
#include "wire/codec.h"

namespace crateemu {

class Core;
class CrateState;

class Session : public std::enable_shared_from_this<Session> {
public:
    static constexpr std::size_t kCacheLine = 64;
    // A turned-away session is one the server has no room for: it only answers the Hello with
    // LTR_ERROR_SERVER_FULL and closes, so the client learns why instead of losing the
    // connection. It lives in Core::turned_away, not Core::sessions.
    Session(Core& core, asio::ip::tcp::socket socket, bool turned_away = false);
    ~Session();

    void start();
    // Closes the socket at once and frees what the connection held. Idempotent.
    void close(const std::string& why);
    bool is_data() const { return state_ == State::Ltr11; }
    // True when the peer has closed its end (or the socket broke), even if the server has not
    // read the end of the stream yet.
    bool peer_gone();
    const std::string& peer() const { return peer_; }
    CrateState* crate() const { return crate_; }
    unsigned slot() const { return slot_; }
    bool acquiring() const { return acq_.has_value(); }
    // Asks for this object's memory ahead of a wake(): in a rack the sends between two
    // wake-ups of one session push it out of the cache, and its state is then fetched line by
    // line, a wait at every step of the wake-up.
    void prefetch() const {
        const auto* p = reinterpret_cast<const char*>(this);
        for (std::size_t at = 0; at < sizeof(Session); at += kCacheLine) {
            __builtin_prefetch(p + at);
        }
    }
    // A wake-up of the pacer at crate tick `ticks` (real time `now`): the running acquisition
    // sends what it owes. False once there is nothing to pace, and the session leaves the pacer.
    bool wake(std::int64_t ticks, std::chrono::steady_clock::time_point now);
    // The running acquisition's next `count` conversions from crate tick `now` on do not
    // happen; the first word that comes later for it, nothing when none runs (or it has lost
    // words too often).
    std::optional<std::uint64_t> lose_words(std::int64_t now, std::uint64_t count);

private:
    enum class State { Hello, Address, Server, Crate, Ltr11, Ltr021, Closed };

    struct Acquisition {
        WordSource source;
        std::uint32_t sequence = 0;
        std::uint64_t overflow_words;  // backlog that counts as having fallen behind
        std::uint64_t owed_before = 0; // words owed at the previous wake-up (paced)
        std::uint64_t make_until = 0;  // paced: words that may be made and sent now
    };

    void read();
    void on_readable(const asio::error_code& ec);
    // Handles the whole frames in `bytes` and returns how many bytes they took.
    std::size_t take_frames(std::span<const std::byte> bytes);
    void keep_partial(std::span<const std::byte> rest, bool started_now);
    void update_deadline();
    void handle(std::uint32_t id, wire::Message& message);
    void send(std::uint32_t id, wire::Message message);
    void close_after_flush();
    // Hands the socket what waits, in order (the Data frame begun, the replies, then new Data
    // frames while the acquisition has words to give) until it takes no more, then waits until
    // it is writable again. Unpaced, it yields to the other connections now and then.
    void pump();
    // Makes the acquisition's next Data frame into the core's frame buffer; false when it has
    // none to give now.
    bool make_frame();
    // A frame in the core's buffer that the socket did not take whole becomes the session's.
    void hold_frame();
    void wait_writable();

    void on_hello(std::uint32_t id, const wire::Hello& m);
    void on_open_crate(std::uint32_t id, const wire::OpenCrate& m);
    void on_get_crates(std::uint32_t id);
    void on_get_modules(std::uint32_t id);
    void on_open_module(std::uint32_t id, const wire::OpenModule& m);
    void on_set_adc(std::uint32_t id, const wire::SetAdc& m);
    void on_start(std::uint32_t id);
    void on_stop(std::uint32_t id);
    void on_set_sync_type(std::uint32_t id, const wire::SetSyncType& m);

    // A paced wake-up at real time `now`: the `owed` words (by the pacer's crate tick) may go out.
    void produce(std::uint64_t owed, std::chrono::steady_clock::time_point now);
    void end_acquisition();

    void log(const std::string& what) const;
    std::string where() const;

    Core& core_;
    asio::ip::tcp::socket socket_;
    const bool turned_away_;
    asio::steady_timer timer_;
    std::string peer_;
    State state_ = State::Hello;
    // The bytes of a frame not yet complete; empty (and holding no memory) between frames.
    std::vector<std::byte> partial_;
    // A connection that has not said Hello, and a frame begun, must finish by these.
    using TimePoint = std::chrono::steady_clock::time_point;
    asio::steady_timer deadline_;
    TimePoint hello_due_ = TimePoint::max();
    TimePoint frame_due_ = TimePoint::max();
    TimePoint armed_for_ = TimePoint::max();

    // Encoded replies (and Overflow) in order; those before replies_sent_ are handed to the
    // socket already.
    std::vector<std::byte> replies_;
    std::size_t replies_sent_ = 0;
    // The Data frame being handed to the socket: made in place in the core's frame buffer and
    // sent from there while it is in the cache; when the socket takes only part of it, the
    // buffers are swapped and the rest waits here. No copy, and after the first frames no
    // allocation.
    std::vector<std::byte> frame_;
    bool frame_in_core_ = false; // the frame waiting is in Core::frame_scratch
    std::size_t frame_size_ = 0; // 0: no frame waiting
    std::size_t frame_sent_ = 0;
    std::uint32_t frame_words_ = 0;
    bool waiting_writable_ = false;
    bool pump_posted_ = false;
    bool stall_timer_armed_ = false;
    bool closing_after_flush_ = false;
    bool pacing_ = false; // a member of the core's pacer

    CrateState* crate_ = nullptr;
    unsigned slot_ = 0;
    std::optional<AdcSettings> adc_;
    std::optional<Acquisition> acq_;
    std::uint64_t acq_generation_ = 0;
};

} // namespace crateemu

// One client connection: the protocol state machine, the bounded write queue and, on an LTR11
// connection, the running acquisition with its pacing.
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

// Unpaced: keep this much in flight so the socket never waits for the producer.
inline constexpr std::size_t kUnpacedLowWater = 512 * 1024;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Core& core, asio::ip::tcp::socket socket);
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

private:
    enum class State { Hello, Address, Server, Crate, Ltr11, Ltr021, Closed };

    struct Acquisition {
        WordSource source;
        std::uint32_t sequence = 0;
        std::uint64_t overflow_words;  // backlog that counts as having fallen behind
        std::uint64_t owed_before = 0; // words owed at the previous wake-up (paced)
    };

    void read();
    void on_readable(const asio::error_code& ec);
    // Handles the whole frames in `bytes` and returns how many bytes they took.
    std::size_t take_frames(std::span<const std::byte> bytes);
    void keep_partial(std::span<const std::byte> rest, bool started_now);
    void update_deadline();
    void handle(std::uint32_t id, wire::Message& message);
    void send(std::uint32_t id, wire::Message message);
    void queue(std::vector<std::byte> bytes);
    // A Data frame of `size` bytes at the start of `buffer` (a frame buffer, see take_frame()).
    void queue_data(std::vector<std::byte> buffer, std::size_t size, std::uint32_t words);
    void write_next();
    void close_after_flush();

    void on_hello(std::uint32_t id, const wire::Hello& m);
    void on_open_crate(std::uint32_t id, const wire::OpenCrate& m);
    void on_get_crates(std::uint32_t id);
    void on_get_modules(std::uint32_t id);
    void on_open_module(std::uint32_t id, const wire::OpenModule& m);
    void on_set_adc(std::uint32_t id, const wire::SetAdc& m);
    void on_start(std::uint32_t id);
    void on_stop(std::uint32_t id);
    void on_set_sync_type(std::uint32_t id, const wire::SetSyncType& m);

    std::vector<std::byte> take_frame(std::size_t size);
    void arm_timer();
    void produce(std::uint64_t owed);
    void produce_unpaced();
    void end_acquisition();

    void log(const std::string& what) const;
    std::string where() const;

    Core& core_;
    asio::ip::tcp::socket socket_;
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

    struct Outgoing {
        std::vector<std::byte> bytes; // a Data frame's buffer may be longer than the frame
        std::size_t size;             // bytes to send from the start of `bytes`
        std::uint32_t data_words;     // words of a Data frame, 0 for anything else
    };
    void enqueue(Outgoing out);
    std::deque<Outgoing> write_queue_;
    std::size_t queued_bytes_ = 0;
    std::uint64_t queued_words_ = 0; // data words made but not yet handed to the socket
    bool writing_ = false;
    bool closing_after_flush_ = false;

    CrateState* crate_ = nullptr;
    unsigned slot_ = 0;
    std::optional<AdcSettings> adc_;
    std::optional<Acquisition> acq_;
    std::uint64_t acq_generation_ = 0;
    std::size_t data_queue_limit_ = 0;
    // Buffers of sent Data frames, made again in place: a frame allocates nothing once these
    // have grown to the largest frame.
    std::vector<std::vector<std::byte>> spare_frames_;
};

} // namespace crateemu

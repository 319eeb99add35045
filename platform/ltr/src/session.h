// One connection of a client record to the crate server: the request/reply exchange, the data
// stream of an LTR11 and what the module accepted. Each session has its own lock; the C entry
// points hold a shared_ptr for the length of a call, so a close from another thread only wakes
// the call (which then reports LTR_ERROR_CONNECTION_LOST) and never frees what it uses.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ltr11_convert.h"
#include "transport.h"
#include "wire/messages.h"

namespace ltr {

enum class Kind { Crate, Ltr11, Ltr021 };

// Calibration from the peer is used in arithmetic that runs with floating-point traps enabled in
// the tool: only finite values of a sane magnitude and a non-zero gain are taken.
bool calibration_valid(const std::array<wire::Calibration, wire::kRangeCount>& calibration);

class Session {
public:
    Session(Kind kind, Socket socket, std::string peer);

    Kind kind() const { return kind_; }
    const std::string& peer() const { return peer_; }

    // Connect + Hello + the addressing request; the session is returned only when all passed.
    static std::int32_t open(Kind kind, std::uint32_t address, std::uint16_t port,
                             const wire::Message& addressing, wire::MessageType reply_type,
                             wire::Message& reply, std::shared_ptr<Session>& out, const char* call);

    // Sends `request` and waits for the reply of type `reply_type` (or a StatusReply carrying a
    // failure). Data frames met on the way are handled as the acquisition state says.
    std::int32_t request(const wire::Message& request, wire::MessageType reply_type,
                         wire::Message& reply, const char* call);

    std::int32_t receive(std::uint32_t* data, std::uint32_t* marks, std::uint32_t size,
                         std::uint32_t timeout_ms);

    // LTR11 operations that need the acquisition state.
    std::int32_t set_adc(const wire::SetAdc& config, double& rate_khz);
    std::int32_t start();
    std::int32_t stop();
    void set_calibration(const std::array<wire::Calibration, wire::kRangeCount>& calibration);
    // The conversion of the accepted configuration, or null when the module has none yet.
    // Never waits for a receive in progress on another thread.
    std::shared_ptr<const Ltr11Conversion> conversion();

    // Closes the connection from any thread; calls in progress return.
    void abort() noexcept;

private:
    std::int32_t request_locked(const wire::Message& request, wire::MessageType reply_type,
                                wire::Message& reply, const char* call);
    // A frame that is not the reply being waited for. `in_request`: a Data frame cannot be
    // handed out now and counts as lost.
    std::int32_t handle_other(const Transport::Frame& frame, bool in_request, const char* call);
    std::int32_t fail(std::int32_t status, const char* call, const std::string& what);
    void clear_data();
    // A new acquisition: frames are numbered from 0 again and nothing of the old one is kept.
    void restart_stream();
    void publish_conversion();

    const Kind kind_;
    const std::string peer_;
    std::atomic<bool> aborted_{false};
    std::mutex mutex_;
    Transport transport_;
    std::uint32_t last_id_ = 0;
    std::int32_t broken_ = 0; // non-zero: the connection is unusable

    // Acquisition state of an LTR11.
    bool acquiring_ = false;
    bool discarding_ = false; // a stop was sent: drop Data until its reply
    std::uint32_t discard_id_ = 0;
    std::uint32_t next_sequence_ = 0;
    std::uint64_t next_word_ = 0;
    bool lost_ = false;     // a gap or repeat: report once, after the words before it
    bool overflow_ = false; // the server ended the acquisition: report after the words
    bool pending_ = false;  // words of a Data frame not yet handed out: transport_.pinned()

    bool configured_ = false;
    Ltr11Config config_{};
    // Rebuilt whenever config_ changes while configured_; its own lock, because mutex_ is held
    // through a receive's wait and a conversion must not wait for the network.
    std::mutex conversion_mutex_;
    std::shared_ptr<const Ltr11Conversion> conversion_;
};

} // namespace ltr

// What a session sends. Replies wait in one buffer, in order; Data frames are not queued at all:
// the next one is made when the socket can take it, into the server's one frame buffer, and
// handed to the socket at once while it is still in the cache. Non-blocking sends go on until the
// socket takes no more; only then does the session wait to be woken as writable. So an unpaced
// stream costs little more than the copy into the socket, and a client that does not read holds one
// frame of memory, however far behind it falls.
#include <cstdio>
#include <cstring>

#include "ltrapidefine.h"
#include "platform/platform.h"
#include "server/core.h"
#include "server/session.h"

namespace crateemu {
namespace {

// Replies a connection may have waiting: a client that sends requests and never reads the
// answers would otherwise grow the queue without end.
constexpr std::size_t kReplyQueueLimit = 4u << 20;
// Room for replies kept once they are all sent.
constexpr std::size_t kKeptReplyRoom = 64u << 10;
// Unpaced, a stream hands the socket this much at most before the other connections get their
// turn.
constexpr std::size_t kPumpBudget = 4u << 20;

} // namespace

void Session::send(std::uint32_t id, wire::Message message) {
    if (state_ == State::Closed) {
        return;
    }
    const std::size_t before = replies_.size();
    wire::encode(wire::Envelope{id, std::move(message)}, replies_);
    if (replies_.size() - replies_sent_ > kReplyQueueLimit) {
        close("client does not read: " + std::to_string(before - replies_sent_) +
              " bytes of replies waiting");
        return;
    }
    // The replies to a burst of requests go out together, once the burst is handled.
    if (!pump_posted_) {
        pump_posted_ = true;
        asio::post(core_.io, [self = shared_from_this()] {
            self->pump_posted_ = false;
            self->pump();
        });
    }
}

void Session::close_after_flush() {
    closing_after_flush_ = true;
    pump();
}

void Session::pump() {
    std::size_t budget = kPumpBudget;
    while (state_ != State::Closed && !waiting_writable_) {
        const std::byte* bytes = nullptr;
        std::size_t left = 0;
        const bool data = frame_sent_ < frame_size_;
        if (data) {
            // A frame begun goes out whole before anything else: it was made before any reply
            // now waiting.
            bytes = (frame_in_core_ ? core_.frame_scratch.data() : frame_.data()) + frame_sent_;
            left = frame_size_ - frame_sent_;
        } else if (replies_sent_ < replies_.size()) {
            bytes = replies_.data() + replies_sent_;
            left = replies_.size() - replies_sent_;
        } else if (budget == 0) {
            if (!pump_posted_) {
                pump_posted_ = true;
                asio::post(core_.io, [self = shared_from_this()] {
                    self->pump_posted_ = false;
                    self->pump();
                });
            }
            return;
        } else if (make_frame()) {
            continue;
        } else {
            if (closing_after_flush_) {
                close("refused");
            }
            return;
        }
        std::string error;
        const long n = platform::send_some(static_cast<std::intptr_t>(socket_.native_handle()),
                                           bytes, left, error);
        if (n == platform::kWouldBlock) {
            hold_frame();
            wait_writable();
            return;
        }
        if (n < 0) {
            close("write failed: " + error);
            return;
        }
        const auto sent = static_cast<std::size_t>(n);
        budget -= std::min(budget, sent);
        if (data) {
            frame_sent_ += sent;
            if (frame_sent_ == frame_size_) {
                core_.words_sent += frame_words_;
                frame_size_ = frame_sent_ = 0;
                frame_words_ = 0;
                frame_in_core_ = false;
                if (!acq_) {
                    frame_ = {}; // the acquisition ended while its last frame went out
                }
            } else {
                hold_frame();
            }
        } else {
            replies_sent_ += sent;
            if (replies_sent_ == replies_.size()) {
                // All out: a burst's worth of room is not kept for the connection's life.
                if (replies_.capacity() > kKeptReplyRoom) {
                    replies_ = {};
                } else {
                    replies_.clear();
                }
                replies_sent_ = 0;
            } else if (replies_sent_ > replies_.size() / 2) {
                replies_.erase(replies_.begin(),
                               replies_.begin() + static_cast<std::ptrdiff_t>(replies_sent_));
                replies_sent_ = 0;
            }
        }
    }
}

void Session::hold_frame() {
    if (frame_in_core_ && frame_sent_ < frame_size_) {
        // The bytes before frame_sent_ are out already and the offsets stay as they are; the
        // core makes the next session's frame in what was this session's buffer.
        frame_.swap(core_.frame_scratch);
        frame_in_core_ = false;
    }
}

void Session::wait_writable() {
    waiting_writable_ = true;
    socket_.async_wait(asio::socket_base::wait_write,
                       [self = shared_from_this()](const asio::error_code& ec) {
                           self->waiting_writable_ = false;
                           if (!ec) {
                               self->pump();
                           }
                       });
}

} // namespace crateemu

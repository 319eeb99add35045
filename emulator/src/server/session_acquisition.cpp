// The LTR11 side of a session: ADC configuration, start and stop, and the paced (or unpaced)
// production of Data frames.
#include <algorithm>
#include <utility>

#include "ltrapidefine.h"
#include "server/core.h"
#include "server/session.h"

namespace crateemu {
namespace {

// A client this far behind the module's clock has lost data, as the hardware would.
constexpr std::int64_t kOverflowTicks = 3 * kTicksPerSecond;
// Unpaced, every frame is as large as a frame may be: fewer headers, fewer writes.
constexpr std::uint32_t kUnpacedChunkWords = wire::kMaxDataWordsPerFrame;

} // namespace

void Session::on_set_adc(std::uint32_t id, const wire::SetAdc& m) {
    wire::AdcReply r;
    if (state_ != State::Ltr11) {
        r.status = LTR_ERROR_PROTOCOL;
        send(id, r);
        return;
    }
    const std::string what = "SetAdc on " + where() + ": prescaler " + std::to_string(m.prescaler) +
                             ", divider " + std::to_string(m.divider) + ", " +
                             std::to_string(m.channel_count) + " channel(s)";
    if (acq_) {
        r.status = LTR_ERROR_ALREADY_RUNNING;
        log(what + " refused: running");
        send(id, r);
        return;
    }
    AdcSettings settings;
    r.status = check_adc(m, settings);
    if (r.status == LTR_OK) {
        adc_ = settings;
        r.channel_rate_khz = settings.channel_rate_khz();
        log(what + ": " + std::to_string(r.channel_rate_khz) + " kHz per channel");
    } else {
        log(what + " refused: status " + std::to_string(r.status));
    }
    send(id, r);
}

void Session::on_start(std::uint32_t id) {
    if (state_ != State::Ltr11) {
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        return;
    }
    if (!adc_) {
        log("start on " + where() + " refused: not configured");
        send(id, wire::StatusReply{LTR_ERROR_NOT_CONFIGURED});
        return;
    }
    if (acq_) {
        log("start on " + where() + " refused: running");
        send(id, wire::StatusReply{LTR_ERROR_ALREADY_RUNNING});
        return;
    }
    const std::int64_t now = core_.crate_now(*crate_);
    const std::int64_t period = adc_->period_ticks();
    // One word more than 3 s: a word just come due counts a whole period of lag, and the
    // slowest clock's period exceeds 3 s.
    const auto overflow_words = static_cast<std::uint64_t>(kOverflowTicks / period + 1);
    acq_.emplace(Acquisition{WordSource(*adc_, crate_->definition(), crate_->cursor_at(now), now,
                                        &crate_->module_clock(slot_), &core_.sine_edges),
                             0, overflow_words});
    ++acq_generation_;
    log("start on " + where() + " at crate tick " + std::to_string(now));
    // Unpaced, the data follows the reply at once, as fast as the socket takes it.
    send(id, wire::StatusReply{LTR_OK});
    if (core_.clock.paced() && acq_ && !pacing_) {
        pacing_ = true;
        core_.pacer.join(shared_from_this());
    }
}

void Session::on_stop(std::uint32_t id) {
    if (state_ != State::Ltr11) {
        send(id, wire::StatusReply{LTR_ERROR_PROTOCOL});
        return;
    }
    if (acq_) {
        log("stop on " + where() + " after " + std::to_string(acq_->source.produced()) + " words");
        end_acquisition();
    }
    send(id, wire::StatusReply{LTR_OK});
}

std::optional<std::uint64_t> Session::lose_words(std::int64_t now, std::uint64_t count) {
    if (!acq_) {
        return std::nullopt;
    }
    return acq_->source.lose(now, count);
}

void Session::end_acquisition() {
    acq_.reset();
    ++acq_generation_;
    timer_.cancel();
    // A stopped or overflowed module makes no frames until it starts again: its frame buffer
    // would only hold memory (a client that stopped reading keeps its connection open). A
    // frame still being sent goes first (see pump()).
    if (frame_size_ == 0) {
        frame_ = {};
    }
}

bool Session::wake(std::int64_t ticks, std::chrono::steady_clock::time_point now) {
    if (state_ != State::Closed && acq_) {
        produce(acq_->source.owed_at(ticks), now);
    }
    pacing_ = state_ != State::Closed && acq_.has_value();
    return pacing_;
}

void Session::produce(std::uint64_t owed, std::chrono::steady_clock::time_point now) {
    Acquisition& a = *acq_;
    // Owed by the previous wake-up and still not handed to the socket: held up by the client
    // (or by a stall). Words come due since then wait for this wake-up, which at a high speed
    // or on a busy machine spans much crate time; that is no lag of the client's.
    const std::uint64_t owed_before = std::exchange(a.owed_before, owed);
    if (core_.stall_end(*crate_, slot_) > now) {
        return;
    }
    WordSource& src = a.source;
    // The frame being sent may still be one of an acquisition stopped and started again at once.
    const std::uint64_t handed =
        src.produced() -
        std::min<std::uint64_t>(frame_size_ > 0 ? frame_words_ : 0, src.produced());
    const std::uint64_t behind = owed_before > handed ? owed_before - handed : 0;
    if (behind > a.overflow_words) {
        const std::uint64_t lost_at = src.produced();
        log("overflow on " + where() + ": client " + std::to_string(behind) +
            " words behind, data lost from word " + std::to_string(lost_at));
        end_acquisition(); // before the Overflow goes out: no data may follow it
        send(0, wire::Overflow{LTR_ERROR_OVERFLOW, lost_at});
        return;
    }
    a.make_until = std::max(a.make_until, owed);
    pump();
}

bool Session::make_frame() {
    if (!acq_ || closing_after_flush_) {
        return false;
    }
    Acquisition& a = *acq_;
    WordSource& src = a.source;
    std::uint64_t n = kUnpacedChunkWords;
    if (core_.clock.paced()) {
        n = a.make_until > src.produced() ? a.make_until - src.produced() : 0;
    } else if (const auto until = core_.stall_end(*crate_, slot_);
               until > PacingClock::Clock::now()) {
        if (!stall_timer_armed_) {
            stall_timer_armed_ = true;
            timer_.expires_at(until);
            timer_.async_wait(
                [self = shared_from_this(), gen = acq_generation_](const asio::error_code& ec) {
                    self->stall_timer_armed_ = false;
                    if (!ec && gen == self->acq_generation_) {
                        self->pump();
                    }
                });
        }
        return false;
    }
    if (n == 0) {
        return false;
    }
    src.refresh_marks();
    const auto chunk =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(n, wire::kMaxDataWordsPerFrame));
    const std::size_t size = wire::kDataFrameOverhead + std::size_t{chunk} * wire::kDataWordSize;
    std::vector<std::byte>& buffer = core_.frame_scratch;
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    const std::uint64_t first = src.produced();
    const std::span<std::byte> pairs = wire::encode_data_header(a.sequence++, first, chunk, buffer);
    std::uint32_t made = 0;
    if (core_.take_corruption(*crate_, slot_)) {
        std::uint32_t word = 0;
        std::uint32_t mark = 0;
        src.generate(1, &word, &mark);
        wire::put_data_word(pairs.data(), word & 0x1FFFFFFFu); // no tag: not an LTR11 word
        wire::put_data_mark(pairs.data(), mark);
        made = 1;
        log("fault: corrupted word " + std::to_string(first) + " on " + where());
    }
    src.generate_pairs(chunk - made, pairs.data() + std::size_t{made} * wire::kDataWordSize);
    frame_in_core_ = true;
    frame_size_ = size;
    frame_sent_ = 0;
    frame_words_ = chunk;
    if (!core_.clock.paced()) {
        crate_->unpaced_now = std::max(crate_->unpaced_now, src.ready_tick(src.produced() - 1));
    }
    return true;
}

} // namespace crateemu

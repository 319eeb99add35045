/*
 * Carries text from its callers to one writing thread through a bounded buffer. Callers append to
 * the pending text under the lock; the thread takes all of it at once and writes with the lock
 * released, while those bytes still count against the capacity. One condition variable wakes the
 * thread, the other the waiting callers.
 */
#include "output/outputwriter.h"

#include <cerrno>
#include <chrono>
#include <utility>

namespace check {

namespace {

// How often a wait for the reader asks whether to give up.
constexpr auto GiveUpPoll = std::chrono::milliseconds(50);

} // namespace

// The thread is the last member, so everything Body() reads is set up before it starts.
OutputWriter::OutputWriter(RawWrite write, std::size_t capacity, WhenFull whenFull)
    : write_(std::move(write)), capacity_(capacity), when_full_(whenFull),
      thread_([this] { Body(); }) {}

OutputWriter::~OutputWriter() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so the thread cannot miss it between testing its condition and going
        // to sleep.
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void OutputWriter::Offer(std::string_view text, bool counted) {
    if (counted && when_full_ == WhenFull::Wait) {
        Put(text, {});
        return;
    }
    {
        std::lock_guard guard(lock_);
        if (error_ != 0) {
            return;
        }
        // A piece fits whole or not at all: with a capacity of 10, 4 pending and 3 being written,
        // 3 bytes go in and 4 are dropped.
        if (pending_.size() + in_flight_ + text.size() > capacity_) {
            dropped_ += counted ? 1 : 0;
            return;
        }
        pending_.append(text);
    }
    wake_.notify_one();
}

// The caller holds the lock through `guard`, and both functions run with it held, so neither may
// call back into this writer. An empty `giveUp` never ends the wait.
bool OutputWriter::WaitFor(std::unique_lock<std::mutex>& guard, const GiveUp& giveUp,
                           const std::function<bool()>& ready) {
    while (!ready()) {
        room_.wait_for(guard, GiveUpPoll, ready);
        if (!ready() && giveUp && giveUp()) {
            return false;
        }
    }
    return true;
}

bool OutputWriter::Put(std::string_view text, const GiveUp& giveUp) {
    std::unique_lock guard(lock_);
    while (!text.empty() && error_ == 0) {
        if (!WaitFor(guard, giveUp,
                     [&] { return error_ != 0 || pending_.size() + in_flight_ < capacity_; })) {
            return false;
        }
        if (error_ != 0) {
            break;
        }
        const std::size_t room = capacity_ - pending_.size() - in_flight_;
        const std::size_t n = std::min(room, text.size());
        pending_.append(text.substr(0, n));
        text.remove_prefix(n);
        wake_.notify_one();
    }
    // Also true after a write error, with the rest of the text discarded: the caller learns of it
    // from Error().
    return true;
}

bool OutputWriter::Drain(const GiveUp& giveUp) {
    std::unique_lock guard(lock_);
    return WaitFor(guard, giveUp,
                   [&] { return error_ != 0 || (pending_.empty() && in_flight_ == 0); });
}

std::size_t OutputWriter::Dropped() const {
    std::lock_guard guard(lock_);
    return dropped_;
}

int OutputWriter::Error() const {
    std::lock_guard guard(lock_);
    return error_;
}

void OutputWriter::Body() {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, [&] { return !pending_.empty() || ending_; });
        if (pending_.empty()) {
            return; // ending, and everything written
        }
        std::string chunk = std::exchange(pending_, {});
        in_flight_ = chunk.size();
        guard.unlock();
        std::size_t done = 0;
        int error = 0;
        while (done < chunk.size()) {
            int e = 0;
            const long n = write_(chunk.data() + done, chunk.size() - done, e);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && e == EINTR) {
                continue; // a signal arrived during the write
            } else {
                error = n < 0 ? e : EIO;
                break;
            }
        }
        guard.lock();
        in_flight_ = 0;
        if (error != 0 && error_ == 0) {
            error_ = error;
            pending_.clear();
        }
        room_.notify_all();
    }
}

} // namespace check

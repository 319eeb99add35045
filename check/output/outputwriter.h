// One standard stream's writer: a thread of its own writes what the program hands it, through a
// bounded buffer, so a reader that is slow or never reads holds neither the run's clock nor a
// signal. While the run goes on, a line that finds the buffer full is dropped and counted (the
// newest go, the earlier stay in order); the summary at the end waits for room instead, as any
// program's output waits for its reader, until the caller gives up. A stream into a file on
// disk has no reader to wait for: there every line waits for room, so a fast stream's lines are
// never lost to a writer that fell a little behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace check {

class OutputWriter {
public:
    // Bytes held for the reader, written or not yet: a quarter of a mebibyte.
    static constexpr std::size_t DefaultCapacity = 256 * 1024;

    // Writes up to `size` bytes: the number written, or -1 with `error` set (EINTR: again).
    using RawWrite = std::function<long(const char* bytes, std::size_t size, int& error)>;
    // Polled while waiting for the reader: true to stop waiting.
    using GiveUp = std::function<bool()>;

    // What Offer does with a line that finds the buffer full.
    enum class WhenFull { Drop, Wait };

    OutputWriter(RawWrite write, std::size_t capacity = DefaultCapacity,
                 WhenFull whenFull = WhenFull::Drop);
    // Waits for the thread, which ends once everything handed over is written: Drain first, or
    // leave the program without destructors when the reader never comes.
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // With WhenFull::Drop never waits: `text` is held for writing, or dropped when it does not
    // fit, and then counted unless `counted` is false (a redraw that the next one replaces). With
    // WhenFull::Wait a counted line waits for room as Put does.
    void Offer(std::string_view text, bool counted = true);
    // Waits for room; false when `giveUp` said so first (the rest of `text` is not written).
    bool Put(std::string_view text, const GiveUp& giveUp);
    // Waits until everything handed over is written (or failed); false when `giveUp` said so.
    bool Drain(const GiveUp& giveUp);

    // Pieces dropped by Offer.
    std::size_t Dropped() const;
    // The errno of the first write that failed, 0 when none did; what came after it is dropped.
    int Error() const;

private:
    void Body();
    bool WaitFor(std::unique_lock<std::mutex>& guard, const GiveUp& giveUp,
                 const std::function<bool()>& ready);

    RawWrite write_;
    std::size_t capacity_;
    WhenFull when_full_;
    mutable std::mutex lock_;
    std::condition_variable wake_; // the thread: something to write, or the end
    std::condition_variable room_; // the program: room in the buffer, or all written
    std::string pending_;
    std::size_t in_flight_ = 0; // taken by the thread, not yet written
    std::size_t dropped_ = 0;
    int error_ = 0;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace check

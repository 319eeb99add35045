// One LTR11's receive loop: quarter-second blocks through LTR_Recv, the time-mark statistics over
// every block, the conversion, and a callback at every mark change and every converted block.
// The window's worker runs one on the single instances; a program that watches several modules
// runs one per module, each with its own record, buffers and stop flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "crateinterface.h"
#include "timemarkstats.h"

// Entries of each of a module's buffers: more than any accepted configuration delivers in a
// quarter second.
inline constexpr std::int32_t BufferCapacity = 100001;

// How long one receive waits for its block, unless the caller gives its own.
inline constexpr std::uint32_t DefaultReceiveTimeoutMs = 10000;

// The three buffers of one module. Capacity bounds every request, so the receive and the
// conversion never write past them.
struct ModuleBuffers {
    std::uint32_t* RawWords = nullptr;
    std::uint32_t* TimeMarks = nullptr;
    double* SampleValues = nullptr;
    std::int32_t Capacity = 0;
};

// A change of the time-mark word as the loop reports it.
struct RunChange {
    MarkChange Change;
    std::int64_t RunWords = 0;   // words of this run up to and including the changing word
    std::uint16_t StartMark = 0; // the marks the word changed to
    std::uint16_t SecMark = 0;
};

// A block whose conversion succeeded.
struct RunBlock {
    std::int32_t ChannelCount = 0;  // as read from the record for this block
    std::int32_t Words = 0;         // received for this block, possibly 0
    std::int64_t RunWords = 0;      // received in this run so far
    const double* Values = nullptr; // the converted values, first frame first
    std::uint16_t StartMark = 0;    // marks of the last word received in this run
    std::uint16_t SecMark = 0;
};

enum class ReceiveEnd {
    Stopped,          // the stop flag was found clear before a block
    ReceiveFailed,    // LTR_Recv returned a negative status
    ConversionFailed, // LTR11_ProcessData returned a non-zero status
    Fault,            // something escaped a callback or the loop (out of memory, say)
};

struct ReceiveOutcome {
    ReceiveEnd End = ReceiveEnd::Stopped;
    std::int32_t Status = 0; // the library status for the two failures
};

class ModuleReceiver {
public:
    // Returns true when the statistics are to restart (MIN and MAX) after this change.
    using ChangeHandler = std::function<bool(const RunChange&)>;
    using BlockHandler = std::function<void(const RunBlock&)>;

    // The record must be open and its configuration accepted; all three outlive the receiver.
    // The first `skipChanges` changes of the run are left out of MIN and MAX. A receive waits
    // at most `receiveTimeoutMs` for its block and hands on what came by then, so a caller that
    // must notice a stop or a silent server quickly asks for short waits.
    ModuleReceiver(Ltr11Record& module, ModuleBuffers buffers, std::atomic<bool>& running,
                   std::int32_t skipChanges = TimeMarkStats::SkippedChanges,
                   std::uint32_t receiveTimeoutMs = DefaultReceiveTimeoutMs);

    // A whole run: Acquire, then StopModule.
    ReceiveOutcome Run(const ChangeHandler& onChange, const BlockHandler& onBlock);

    // LTR11_Start (its status ignored), then blocks while `running` is set at the test before
    // each block. A failed receive or conversion, or a fault, stores false into `running` and
    // ends the loop the ordinary way. The module is left started: StopModule must follow, also
    // after a failure. Splitting the two lets a caller report the run before waiting for a
    // server that may no longer answer the stop.
    ReceiveOutcome Acquire(const ChangeHandler& onChange, const BlockHandler& onBlock);
    // LTR11_Stop, its status ignored.
    void StopModule();

    const TimeMarkStats& Stats() const { return stats_; }

private:
    ReceiveOutcome ReceiveBlocks(const ChangeHandler& onChange, const BlockHandler& onBlock);

    Ltr11Record& module_;
    ModuleBuffers buffers_;
    std::atomic<bool>& running_;
    std::uint32_t receive_timeout_ms_;
    TimeMarkStats stats_;
    std::int64_t run_words_ = 0;
};

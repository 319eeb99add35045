// What a watch reports while it runs, and how it is written: a line of text or one JSON object
// per line (--format jsonl) on standard output, the faults also as one line on standard error.
// The modules' threads queue events; the main thread writes them, so a slow reader never holds
// up a receive loop. The queue is bounded: what a stuck reader would pile up is dropped and
// counted instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "run/summary.h"
#include "watch/watchtally.h"

namespace check {

enum class WatchEventKind { Change, Fault, Opened, Report };

struct WatchEvent {
    WatchEventKind Kind = WatchEventKind::Change;
    std::chrono::system_clock::time_point At;
    std::string Crate;
    std::int32_t Slot = 0; // 0: not yet known (the crate could not be looked at)
    // Change
    std::int32_t Words = 0;
    bool Counted = false;
    bool Outside = false;
    // Fault
    FaultKind Fault = FaultKind::Open;
    std::int32_t Status = 0; // the library's, 0 for the program's own finding
    std::string Text;        // the step and the library's text
    double RetryS = 0;
    // Opened: false for the first open
    bool Reopen = false;
    // Report
    WatchSpan Span;
};

class WatchEventQueue {
public:
    static constexpr std::size_t Capacity = 4096;
    void Push(WatchEvent event);
    // Everything queued, and how many were dropped since the last call.
    std::vector<WatchEvent> Take(std::size_t& dropped);

private:
    std::mutex lock_;
    std::deque<WatchEvent> events_;
    std::size_t dropped_ = 0;
};

// The line on standard output, without its end.
std::string EventLine(Format format, const std::optional<Expectation>& expectation,
                      const WatchEvent& event);
// The fault's line on standard error: program name, time, crate, slot, kind, status and text.
std::string FaultLogLine(const WatchEvent& event);

} // namespace check

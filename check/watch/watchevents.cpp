/*
 * Carries a watch's events from the threads that push them to the one that takes them, and turns
 * each into a line of output without its line end. One mutex guards both the queue and its count
 * of dropped events. EventLine writes an event as text or as a JSON object, while FaultLogLine
 * gives a fault a shorter line of its own.
 */
#include "watch/watchevents.h"

#include <nlohmann/json.hpp>

#include "cli/programinfo.h"
#include "watch/utctime.h"

namespace check {

void WatchEventQueue::Push(WatchEvent event) {
    std::lock_guard guard(lock_);
    // When 4096 events wait, the newcomer is the one lost; those already queued keep their place
    // and order.
    if (events_.size() >= Capacity) {
        ++dropped_;
        return;
    }
    events_.push_back(std::move(event));
}

std::vector<WatchEvent> WatchEventQueue::Take(std::size_t& dropped) {
    std::lock_guard guard(lock_);
    std::vector<WatchEvent> taken(std::make_move_iterator(events_.begin()),
                                  std::make_move_iterator(events_.end()));
    // Moving out leaves hollow elements behind, which would still count against Capacity and be
    // taken again.
    events_.clear();
    // Reset under the lock that empties the queue, so a dropped event is reported by one call
    // only.
    dropped = std::exchange(dropped_, 0);
    return taken;
}

namespace {

// An empty crate and slot 0 stand for not known and give "crate ? slot ?".
std::string Where(const WatchEvent& e) {
    return (e.Crate.empty() ? std::string("crate ?") : e.Crate) + " slot " +
           (e.Slot == 0 ? std::string("?") : std::to_string(e.Slot));
}

const char* KindName(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Change:
        return "change";
    case WatchEventKind::Fault:
        return "fault";
    case WatchEventKind::Opened:
        return "open";
    case WatchEventKind::Report:
        return "report";
    }
    return "change";
}

std::string TextLine(const std::optional<Expectation>& expectation, const WatchEvent& e) {
    std::string line = UtcTimeText(e.At) + " " + Where(e) + " ";
    switch (e.Kind) {
    case WatchEventKind::Change:
        line += "change " + std::to_string(e.Words) + " words";
        if (!e.Counted) {
            line += " (left out)";
        } else if (e.Outside && expectation) {
            line += " outside " + expectation->Text();
        }
        break;
    case WatchEventKind::Fault:
        // The cast cuts the fraction: a RetryS of 2.5 reads "retry in 2 s", while the JSON form
        // keeps 2.5.
        line += std::string("fault ") + FaultKindName(e.Fault) + ": " + e.Text + "; retry in " +
                std::to_string(static_cast<long long>(e.RetryS)) + " s";
        break;
    case WatchEventKind::Opened:
        line += e.Reopen ? "reopened" : "opened";
        break;
    case WatchEventKind::Report:
        // Turns the space that ends the prefix into a colon, so "slot 3 " becomes "slot 3:".
        line.back() = ':';
        line += " " + std::to_string(e.Span.Changes) + " changes, " +
                std::to_string(e.Span.Counted) + " counted, MIN " +
                (e.Span.Min ? std::to_string(*e.Span.Min) : "-") + ", MAX " +
                (e.Span.Max ? std::to_string(*e.Span.Max) : "-");
        if (expectation) {
            line += ", " + std::to_string(e.Span.Outside) + " outside " + expectation->Text();
        }
        break;
    }
    return line;
}

nlohmann::ordered_json JsonEvent(const std::optional<Expectation>& expectation,
                                 const WatchEvent& e) {
    nlohmann::ordered_json j;
    j["time"] = UtcTimeText(e.At);
    j["event"] = KindName(e.Kind);
    j["crate"] = e.Crate;
    j["slot"] = e.Slot;
    switch (e.Kind) {
    case WatchEventKind::Change:
        j["words"] = e.Words;
        j["counted"] = e.Counted;
        // Without an expectation the key is absent, which lets a reader tell "not checked" from
        // false.
        if (expectation) {
            j["outside"] = e.Outside;
        }
        break;
    case WatchEventKind::Fault:
        j["kind"] = FaultKindName(e.Fault);
        j["status"] = e.Status;
        j["text"] = e.Text;
        j["retry_s"] = e.RetryS;
        break;
    case WatchEventKind::Opened:
        j["reopen"] = e.Reopen;
        break;
    case WatchEventKind::Report:
        j["changes"] = e.Span.Changes;
        j["counted"] = e.Span.Counted;
        // Null when the span had no counted change, where the text line shows "-".
        j["min"] = e.Span.Min ? nlohmann::ordered_json(*e.Span.Min) : nullptr;
        j["max"] = e.Span.Max ? nlohmann::ordered_json(*e.Span.Max) : nullptr;
        if (expectation) {
            j["outside"] = e.Span.Outside;
        }
        break;
    }
    return j;
}

} // namespace

std::string EventLine(Format format, const std::optional<Expectation>& expectation,
                      const WatchEvent& event) {
    // Indent -1 keeps the object on one line, with line breaks inside strings escaped. Invalid
    // UTF-8 in a string becomes U+FFFD; the default handler would throw instead.
    return format == Format::Jsonl
               ? JsonEvent(expectation, event)
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
               : TextLine(expectation, event);
}

std::string FaultLogLine(const WatchEvent& e) {
    return std::string(ProgramName) + ": " + UtcTimeText(e.At) + " " + Where(e) + " " +
           FaultKindName(e.Fault) + ": " + e.Text;
}

} // namespace check

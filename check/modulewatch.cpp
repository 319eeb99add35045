/*
 * Watches one module on a thread of its own, reopening it after each fault until it is told to
 * stop. Body opens the module, lets Receive run until a fault or a stop, then reports the fault
 * and waits out a backoff before the next attempt. Receive feeds each change and block of words to
 * the tally, the metrics and the event queue. Other threads call Stop, TakeSpan and Totals, so the
 * tally and the stop flag are touched under one lock, while metrics and events are sent outside
 * it.
 */
#include "modulewatch.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "datarule.h"
#include "modulepick.h"
#include "modulereceiver.h"
#include "numbertext.h"
#include "ratesettings.h"
#include "utctime.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::optional<Expectation> ExpectationOf(const Options& o) {
    if (!o.Expect) {
        return std::nullopt;
    }
    return Expectation{*o.Expect, o.Tolerance};
}

// Opened as a fixed run opens it, with the checks it makes first: the crate by its serial, the
// slot holding an LTR11, the unit present for --sync.
std::unique_ptr<OpenedModule> OpenModule(const WatchTarget& target) {
    // Each attempt makes a new server object and picks the crate again, so nothing from a failed
    // attempt is carried over.
    CrateServer server(target.Given.Server);
    const std::string serial = PickCrate(target.Given, server.Crates(), server);
    const SlotIds ids = server.Modules(serial);
    // The copy names just this watch's slot, whatever the command line listed. PickSlots is called
    // for the checks it makes, which throw on failure; the slots it returns are not needed.
    Options one = target.Given;
    one.Slots = {target.Slot};
    PickSlots(one, serial, ids);
    if (target.Given.SyncType) {
        if (std::find(ids.begin(), ids.end(), SyncModuleId) == ids.end()) {
            throw CrateError(
                "crate " + serial + " has no LTR021, so --sync cannot set its sync type", 0);
        }
        // The mutex is reached through a pointer in the target, so watches given the same one set
        // the sync type in turn. It is released before the module is opened.
        std::lock_guard turn(*target.UnitLock);
        server.ApplySyncType(serial, *target.Given.SyncType);
    }
    const ModuleSettings settings{target.Given.Channels, target.Given.Prescaler,
                                  target.Given.Divider};
    return std::make_unique<OpenedModule>(server, serial, target.Slot, settings);
}

} // namespace

// The expectation is read from the stored target, because the parameter has been moved from by
// then. The three buffers are allocated once here and reused at every reopening.
ModuleWatch::ModuleWatch(WatchTarget target, ModuleMetrics& metrics, WatchEventQueue& events)
    : target_(std::move(target)), expectation_(ExpectationOf(target_.Given)), metrics_(metrics),
      events_(events), raw_(BufferCapacity), marks_(BufferCapacity), values_(BufferCapacity),
      tally_(expectation_) {}

// Stop has to come before Join, since the thread's loop does not end while faults are merely being
// retried.
ModuleWatch::~ModuleWatch() {
    Stop();
    Join();
}

void ModuleWatch::Start() {
    thread_ = std::thread([this] { Body(); });
}

// Reaches the thread wherever it is: the stop flag ends the loop in Body, the running flag ends a
// receive under way, and the notification cuts a retry wait short.
void ModuleWatch::Stop() {
    std::lock_guard guard(lock_);
    stop_ = true;
    running_.store(false);
    wake_.notify_all();
}

void ModuleWatch::Join() {
    // The test lets Join be called again, or without Start, as when the owner joins first and the
    // destructor follows.
    if (thread_.joinable()) {
        thread_.join();
    }
}

WatchSpan ModuleWatch::TakeSpan() {
    std::lock_guard guard(lock_);
    return tally_.TakeSpan();
}

WatchTotals ModuleWatch::Totals() {
    std::lock_guard guard(lock_);
    return tally_.Totals();
}

void ModuleWatch::Push(WatchEvent event) {
    event.At = std::chrono::system_clock::now();
    event.Crate = target_.Crate;
    event.Slot = target_.Slot;
    events_.Push(std::move(event));
}

// Each pass of the loop is one opening. The module belongs to the try block, so it is closed
// before the fault is reported and before the wait, and the next pass opens it afresh.
void ModuleWatch::Body() {
    bool opened_before = false;
    while (true) {
        std::optional<Fault> fault;
        try {
            const std::unique_ptr<OpenedModule> module = OpenModule(target_);
            {
                std::lock_guard guard(lock_);
                // A stop that came while the module was being opened ends the thread here, without
                // an opened event.
                if (stop_) {
                    break;
                }
                // Set under the lock Stop() takes, so a stop asked meanwhile is not lost.
                running_.store(true);
                if (opened_before) {
                    tally_.OnReopen();
                }
            }
            if (opened_before) {
                metrics_.Reopened();
            }
            metrics_.Opened(EpochSeconds(std::chrono::system_clock::now()));
            WatchEvent opened;
            opened.Kind = WatchEventKind::Opened;
            opened.Reopen = opened_before;
            Push(std::move(opened));
            opened_before = true;
            metrics_.Up(true);
            fault = Receive(*module);
        } catch (const CrateError& e) {
            // A crate error keeps its library status for the event; any other exception is
            // reported with status 0.
            fault = Fault{FaultKind::Open, e.Status, e.what()};
        } catch (const std::exception& e) {
            fault = Fault{FaultKind::Open, 0, e.what()};
        }
        metrics_.Up(false);
        std::unique_lock guard(lock_);
        // No fault means that receiving ended because a stop was asked, so there is nothing to
        // retry.
        if (stop_ || !fault) {
            break;
        }
        tally_.OnFault(fault->Kind);
        const double retry = backoff_.Next();
        // The lock is dropped while metrics and the event go out, so that a caller of TakeSpan,
        // Totals or Stop need not wait for them.
        guard.unlock();
        metrics_.Fault(fault->Kind);
        WatchEvent event;
        event.Kind = WatchEventKind::Fault;
        event.Fault = fault->Kind;
        event.Status = fault->Status;
        event.Text = fault->Text;
        event.RetryS = retry;
        Push(std::move(event));
        guard.lock();
        // The predicate is tested before sleeping, so a stop that came while the lock was dropped
        // ends the wait at once.
        wake_.wait_for(guard, std::chrono::duration<double>(retry), [this] { return stop_; });
        if (stop_) {
            break;
        }
    }
}

// Runs one opening of the module to its end. Returns nothing after a requested stop and a fault in
// all other cases, which is how Body decides whether to reopen.
std::optional<ModuleWatch::Fault> ModuleWatch::Receive(OpenedModule& module) {
    Ltr11Record& record = module.Record();
    const long double rate = TotalRateHz(record.ChannelCount, record.ChannelRate);
    ModuleReceiver receiver(
        record, ModuleBuffers{raw_.data(), marks_.data(), values_.data(), BufferCapacity}, running_,
        target_.Given.Skip, target_.ReceiveSliceMs);

    const auto opened_at = Clock::now();
    DataWindows windows(rate, target_.Given.Expect);
    std::int64_t run_words = 0;
    std::optional<std::string> stopped;

    const ReceiveOutcome outcome = receiver.Acquire(
        [&](const RunChange& change) {
            const std::int32_t words = change.Change.Period;
            const bool counted = change.Change.Counted;
            windows.OnInterval(words);
            bool outside = false;
            {
                std::lock_guard guard(lock_);
                // The tally decides whether the change lies outside the expected band; the answer
                // is carried out of the locked block for the metrics and the event.
                outside = tally_.OnChange(words, counted);
            }
            metrics_.ChangeSeen(words, EpochSeconds(std::chrono::system_clock::now()));
            if (counted) {
                metrics_.ChangeCounted(words, change.Change.MinWords, change.Change.MaxWords,
                                       outside);
            }
            // Without the every-change option, only changes outside the band become events; the
            // tally and the metrics still see the rest.
            if (target_.EveryChange || outside) {
                WatchEvent event;
                event.Kind = WatchEventKind::Change;
                event.Words = words;
                event.Counted = counted;
                event.Outside = outside;
                Push(std::move(event));
            }
            return false;
        },
        [&](const RunBlock& block) {
            // The block gives the total since this opening, while the tally and metrics want the
            // increase: totals of 1000 and then 1500 add 500.
            const std::int64_t fresh = block.RunWords - run_words;
            run_words = block.RunWords;
            {
                std::lock_guard guard(lock_);
                tally_.OnWords(fresh);
            }
            metrics_.WordsReceived(fresh);
            const double at = Seconds(Clock::now() - opened_at);
            if (const auto shortfall = windows.OnBlock(at, block.RunWords)) {
                stopped = "data stopped: " + std::to_string(shortfall->Words.Received) +
                          " of the " + std::to_string(shortfall->Words.Owed) +
                          " words owed in the last " + DurationText(shortfall->LengthS);
                // Ends the receive loop from inside its own callback. Body sets the flag again at
                // the next opening.
                running_.store(false);
                return;
            }
            // The backoff hears of good data only once the opening has lasted a minimum window, so
            // a module that fails soon after each opening does not count as recovered.
            if (at >= DataWindows::MinWindowS) {
                backoff_.GoodDataFor(at);
            }
        });
    receiver.StopModule();

    // Tested before the outcome, because clearing the running flag can make the receiver report an
    // ordinary stop. Taken as such, it would end the watch instead of reopening the module.
    if (stopped) {
        return Fault{FaultKind::Stopped, 0, *stopped};
    }
    switch (outcome.End) {
    case ReceiveEnd::Stopped:
        return std::nullopt;
    case ReceiveEnd::ReceiveFailed:
        return Fault{FaultKind::Receive, outcome.Status,
                     "receive failed: LTR_Recv: " + StatusText(outcome.Status)};
    case ReceiveEnd::ConversionFailed:
        return Fault{FaultKind::Conversion, outcome.Status,
                     "conversion failed: LTR11_ProcessData: " + StatusText(outcome.Status)};
    case ReceiveEnd::Fault:
        return Fault{FaultKind::Receive, 0, "the receive loop ended on an unexpected fault"};
    }
    return std::nullopt;
}

} // namespace check

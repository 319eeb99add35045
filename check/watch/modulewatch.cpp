/*
 * Runs one module's cycle on its own thread: open, receive, report the fault, wait, open again.
 * Body owns the cycle, and Receive handles one opening, returning the fault that ended it or
 * nothing for an asked stop. The thread's lock guards the tally, which TakeSpan and Totals read
 * from outside; metrics and events are sent without holding it.
 */
#include "watch/modulewatch.h"

#include <chrono>
#include <memory>

#include "engine/datarule.h"
#include "ratesettings.h"
#include "report/numbertext.h"
#include "targets/opentargets.h"
#include "watch/utctime.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Opened as a fixed run opens it, with the checks it makes first: the crate by its serial, the
// slot holding an LTR11, the unit present for --sync.
std::unique_ptr<OpenedModule> OpenModule(const WatchTarget& target) {
    CrateServer server(target.Given.Server);
    Options one = target.Given;
    // The given options may list several slots. Narrowed to one, they make OpenTargets return a
    // list whose front is this module.
    one.Slots = {target.Slot};
    return std::move(OpenTargets(one, server, target.UnitLock).Modules.front());
}

} // namespace

// target_ is filled first, so the later initialisers read it and not the moved-from parameter;
// tally_ likewise needs expectation_ built before it.
ModuleWatch::ModuleWatch(WatchTarget target, ModuleMetrics& metrics, WatchEventQueue& events)
    : target_(std::move(target)), expectation_(ExpectationOf(target_.Given)), metrics_(metrics),
      events_(events), tally_(expectation_), thread_(target_.ReceiveSliceMs) {}

ModuleWatch::~ModuleWatch() {
    Stop();
    Join();
}

void ModuleWatch::Start() {
    thread_.Start([this] { Body(); });
}

void ModuleWatch::Stop() {
    thread_.Stop();
}

void ModuleWatch::Join() {
    thread_.Join();
}

WatchSpan ModuleWatch::TakeSpan() {
    const auto guard = thread_.Lock();
    return tally_.TakeSpan();
}

WatchTotals ModuleWatch::Totals() {
    const auto guard = thread_.Lock();
    return tally_.Totals();
}

void ModuleWatch::Push(WatchEvent event) {
    event.At = target_.Now();
    event.Crate = target_.Crate;
    event.Slot = target_.Slot;
    events_.Push(std::move(event));
}

void ModuleWatch::Body() {
    bool opened_before = false;
    while (true) {
        std::optional<Fault> fault;
        try {
            const std::unique_ptr<OpenedModule> module = OpenModule(target_);
            {
                const auto guard = thread_.Lock();
                // A false return ends the thread before this opening is counted or published; the
                // lock is then released and the module destroyed.
                if (!thread_.BeginReceive(guard)) {
                    break;
                }
                if (opened_before) {
                    tally_.OnReopen();
                }
            }
            if (opened_before) {
                metrics_.Reopened();
            }
            metrics_.Opened(EpochSeconds(target_.Now()));
            WatchEvent opened;
            opened.Kind = WatchEventKind::Opened;
            opened.Reopen = opened_before;
            Push(std::move(opened));
            // Set only after an open has succeeded, so failed attempts before the first success do
            // not make that success a reopen.
            opened_before = true;
            metrics_.Up(true);
            fault = Receive(*module);
        } catch (const CrateError& e) {
            fault = Fault{FaultKind::Open, e.Status, e.what()};
        } catch (const std::exception& e) {
            fault = Fault{FaultKind::Open, 0, e.what()};
        }
        // By now module has gone out of scope with the try block, so it is not held through the
        // backoff wait.
        metrics_.Up(false);
        auto guard = thread_.Lock();
        // No fault means Receive ended on an asked stop. A stop also wins over a fault found at
        // the same time, which is then neither counted nor retried.
        if (thread_.StopAsked(guard) || !fault) {
            break;
        }
        tally_.OnFault(fault->Kind);
        const double retry = backoff_.Next();
        // The lock is dropped for the metric and the event, then taken again for the wait, which
        // is handed the guard and whose true result ends the loop.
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
        if (thread_.WaitUnlessStopped(guard, retry)) {
            break;
        }
    }
}

std::optional<ModuleWatch::Fault> ModuleWatch::Receive(OpenedModule& module) {
    Ltr11Record& record = module.Record();
    const long double rate = TotalRateHz(record.ChannelCount, record.ChannelRate);
    const auto opened_at = Clock::now();
    DataWindows windows(rate, target_.Given.Expect);
    std::int64_t run_words = 0;
    std::optional<std::string> stopped;

    const ReceiveOutcome outcome = thread_.Receive(
        record, target_.Given.Skip,
        [&](const RunChange& change) {
            const std::int32_t words = change.Change.Period;
            const bool counted = change.Change.Counted;
            windows.OnInterval(words);
            bool outside = false;
            {
                const auto guard = thread_.Lock();
                outside = tally_.OnChange(words, counted);
            }
            metrics_.ChangeSeen(words, EpochSeconds(target_.Now()));
            if (counted) {
                metrics_.ChangeCounted(words, change.Change.MinWords, change.Change.MaxWords,
                                       outside);
            }
            // Metrics get each change; events are limited to those outside the band unless every
            // change was asked for.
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
            // RunWords is the running total of this opening, so the block's share is the
            // difference: after 4096, a total of 6144 adds 2048.
            const std::int64_t fresh = block.RunWords - run_words;
            run_words = block.RunWords;
            {
                const auto guard = thread_.Lock();
                tally_.OnWords(fresh);
            }
            metrics_.WordsReceived(fresh);
            const double at = Seconds(Clock::now() - opened_at);
            if (const auto shortfall = windows.OnBlock(at, block.RunWords)) {
                stopped = "data stopped: " + std::to_string(shortfall->Words.Received) +
                          " of the " + std::to_string(shortfall->Words.Owed) +
                          " words owed in the last " + DurationText(shortfall->LengthS);
                thread_.EndReceive();
                return;
            }
            // Reported only once the opening has lasted the shortest window, so a module that
            // opens and fails at once earns no credit with the backoff.
            if (at >= DataWindows::MinWindowS) {
                backoff_.GoodDataFor(at);
            }
        });

    // Checked before the outcome, so a shortfall found in the block handler is returned as a fault
    // whatever End says. A nullopt here would make Body finish instead of reopening.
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

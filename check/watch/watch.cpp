/*
 * Runs a whole watch, from the options to the exit status. Watch starts the exporter, finds the
 * crate and slots, starts a ModuleWatch per slot, then polls: the module threads put events in a
 * shared queue, and the calling thread alone writes them, along with the periodic reports. When
 * the time is up, a stop is requested or output fails, FinishWatch stops and joins the threads
 * before the last drain and the summaries, so no event is pushed after the final read.
 */
#include "watch/watch.h"

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/programinfo.h"
#include "ratesettings.h"
#include "report/numbertext.h"
#include "targets/crateaccess.h"
#include "targets/modulepick.h"
#include "watch/backoff.h"
#include "watch/buckets.h"
#include "watch/metrics.h"
#include "watch/modulewatch.h"
#include "watch/utctime.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

// Sets roughly how late a stop, a deadline or a queued event is noticed in the waits below.
constexpr auto PollInterval = std::chrono::milliseconds(100);

// The words between changes over the module's total rate, which the prescaler and the divider
// give whatever the channel count.
std::optional<double> ExpectedIntervalS(const Options& o) {
    if (!o.Expect) {
        return std::nullopt;
    }
    // Widened to long double before multiplying, so the product is not limited to integer range.
    // As an example of the result, 1000 expected words at 400000 words per second give 0.0025 s.
    const long double rate =
        ConversionRateHz(static_cast<long double>(o.Prescaler) * (o.Divider + 1));
    return static_cast<double>(*o.Expect / rate);
}

// Keeps references to the streams and the clock of the environment, which must outlive it. It has
// no lock, so it is to be used from the watching thread only.
class EventWriter {
public:
    EventWriter(const Options& o, const WatchEnvironment& environment)
        : format_(o.OutputFormat), expectation_(ExpectationOf(o)), out_(environment.Output.Out()),
          err_(environment.Output.Err()), streams_(environment.Output), now_(environment.Now) {}

    // A fault goes out twice, as an event line and as a log line on the error stream. Flushing is
    // left to the caller.
    void Write(const WatchEvent& event) {
        out_ << EventLine(format_, expectation_, event) << "\n";
        if (event.Kind == WatchEventKind::Fault) {
            err_ << FaultLogLine(event) << "\n";
        }
    }
    void Drain(WatchEventQueue& queue) {
        // Take reports through this argument how many events were dropped. They are handed to the
        // streams' lost count and mentioned in one line on the error stream, not one line each.
        std::size_t dropped = 0;
        for (const WatchEvent& e : queue.Take(dropped)) {
            Write(e);
        }
        if (dropped > 0) {
            streams_.AddLost(dropped);
            err_ << ProgramName << ": " << UtcTimeText(now_()) << " " << dropped
                 << " events not written: output too slow\n";
        }
        out_.flush();
    }

private:
    Format format_;
    std::optional<Expectation> expectation_;
    std::ostream& out_;
    std::ostream& err_;
    ProgramOutput& streams_;
    const WallClock& now_;
};

std::string OptionalText(const std::optional<std::int32_t>& v) {
    return v ? std::to_string(*v) : "-";
}

void WriteSummary(const Options& o, std::ostream& out, ModuleWatch& m, std::size_t linesLost,
                  const WallClock& now) {
    // One copy of the totals is taken under the module's lock, so the figures in the summary agree
    // with each other.
    const WatchTotals t = m.Totals();
    const auto expectation = ExpectationOf(o);
    if (o.OutputFormat == Format::Jsonl) {
        nlohmann::ordered_json j;
        j["time"] = UtcTimeText(now());
        j["event"] = "summary";
        j["crate"] = m.Crate();
        j["slot"] = m.Slot();
        j["changes"] = t.Seen;
        j["counted"] = t.Counted;
        // Without a value the key stays and holds null, so a reader can tell nothing measured from
        // a measured 0.
        j["min"] = t.Min ? nlohmann::ordered_json(*t.Min) : nullptr;
        j["max"] = t.Max ? nlohmann::ordered_json(*t.Max) : nullptr;
        j["mean"] = t.Counted > 0 ? nlohmann::ordered_json(t.Mean) : nullptr;
        j["stddev"] = t.Stddev() ? nlohmann::ordered_json(*t.Stddev()) : nullptr;
        if (expectation) {
            j["outside"] = t.Outside;
        }
        j["words"] = t.Words;
        nlohmann::ordered_json faults;
        for (const FaultKind kind : FaultKinds) {
            faults[FaultKindName(kind)] = t.Faults[static_cast<std::size_t>(kind)];
        }
        j["faults"] = faults;
        j["reopens"] = t.Reopens;
        j["lines_lost"] = linesLost;
        // The replace handler puts a substitute character for invalid UTF-8, where the default
        // would throw and lose the summary.
        out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return;
    }
    out << m.Crate() << " slot " << m.Slot() << ": " << t.Seen << " changes seen, " << t.Counted
        << " counted, MIN " << OptionalText(t.Min) << ", MAX " << OptionalText(t.Max);
    if (t.Counted > 0) {
        out << ", mean " << FixedText(t.Mean, 1) << ", deviation " << FixedText(*t.Stddev(), 1);
    }
    if (expectation) {
        out << "; " << t.Outside << " outside " << expectation->Text();
    }
    out << "; " << t.Words << " words; faults:";
    for (const FaultKind kind : FaultKinds) {
        out << " " << FaultKindName(kind) << " " << t.Faults[static_cast<std::size_t>(kind)];
    }
    out << "; " << t.Reopens << (t.Reopens == 1 ? " reopen" : " reopens") << "\n";
}

// The crate and the modules to watch. Given both --crate and --slot, each module finds them on
// its own when it opens, so a server that is down at the start is one more fault of each module;
// else the server is asked here until it answers.
bool FindTargets(const Options& o, const WatchEnvironment& environment, EventWriter& writer,
                 const std::function<bool()>& ending, std::string& serial,
                 std::vector<std::int32_t>& slots) {
    if (o.Crate && !o.Slots.empty()) {
        serial = *o.Crate;
        slots = o.Slots;
        return true;
    }
    ReopenBackoff backoff;
    while (!ending()) {
        try {
            CrateServer server(o.Server);
            serial = PickCrate(o, server.Crates(), server);
            slots = PickSlots(o, serial, server.Modules(serial));
            return true;
        } catch (const AmbiguousCrate&) {
            // Not retried: it leaves the watch at once, while a CrateError below becomes a fault
            // event and another attempt.
            throw;
        } catch (const CrateError& e) {
            WatchEvent event;
            event.Kind = WatchEventKind::Fault;
            event.At = environment.Now();
            event.Crate = o.Crate.value_or("");
            // A fault before the slots are known names a slot only if exactly one was given: a
            // list of just 3 gives 3, while 3 and 5, or none, gives 0.
            event.Slot = o.Slots.size() == 1 ? o.Slots.front() : 0;
            event.Fault = FaultKind::Open;
            event.Status = e.Status;
            event.Text = e.what();
            event.RetryS = backoff.Next();
            writer.Write(event);
            // Flushed now, since the polling loop's drain, which otherwise does it, is not reached
            // until the targets are found.
            environment.Output.Out().flush();
            const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(event.RetryS));
            // Sleeps in short steps so that the end is noticed during a long wait; a 5 s retry is
            // about 50 steps.
            while (Clock::now() < until && !ending()) {
                std::this_thread::sleep_for(PollInterval);
            }
        }
    }
    return false;
}

// With --metrics-listen: the exporter, started and its address said first (in JSON lines, as
// every line a reader of them takes); null without.
std::unique_ptr<MetricsExporter> StartExporter(const Options& o, std::ostream& out) {
    if (!o.MetricsListen) {
        return nullptr;
    }
    MetricsSettings settings;
    settings.Expect = o.Expect;
    settings.Tolerance = o.Tolerance;
    // An expectation decides the bounds from its value and tolerance, and the buckets given in the
    // options are then not used. If the result is empty, the exporter makes no histogram.
    settings.Buckets = o.Expect ? ExpectedBuckets(*o.Expect, o.Tolerance) : o.Buckets;
    std::unique_ptr<MetricsExporter> exporter = StartMetrics(*o.MetricsListen, settings);
    if (o.OutputFormat == Format::Jsonl) {
        nlohmann::ordered_json j;
        j["event"] = "metrics";
        j["address"] = exporter->Where();
        // Flushed so that a reader waiting for the address gets it at once, which matters when
        // port 0 left the choice to the system.
        out << j.dump() << "\n" << std::flush;
    } else {
        out << "metrics on " << exporter->Where() << "\n" << std::flush;
    }
    return exporter;
}

// The watched modules and what their threads share; the modules go first when it ends.
struct WatchedModules {
    WatchEventQueue Events;
    // A list, because each ModuleWatch keeps a reference to its element and later additions must
    // not move it.
    std::list<NoMetrics> Unexported;
    std::mutex UnitLock;
    std::vector<std::unique_ptr<ModuleWatch>> Modules;
};

void StartModules(const Options& o, const WatchEnvironment& environment, const std::string& serial,
                  const std::vector<std::int32_t>& slots, MetricsExporter* exporter,
                  WatchedModules& watched) {
    for (const std::int32_t slot : slots) {
        ModuleLabels labels{serial, slot, SyncTypeLabel(o.SyncType), ExpectedIntervalS(o)};
        ModuleMetrics& metrics =
            exporter != nullptr ? exporter->AddModule(labels) : watched.Unexported.emplace_back();
        WatchTarget target;
        target.Given = o;
        // The crate found, so a reopen never picks another one the server lists first.
        target.Given.Crate = serial;
        target.Crate = serial;
        target.Slot = slot;
        target.EveryChange = o.EveryChange;
        target.UnitLock = &watched.UnitLock;
        target.Now = environment.Now;
        watched.Modules.push_back(
            std::make_unique<ModuleWatch>(std::move(target), metrics, watched.Events));
    }
    // Started only after all are built, so a failure while building one leaves no module thread
    // running.
    for (auto& m : watched.Modules) {
        m->Start();
    }
}

// A line per module with its figures since the last one.
void WriteReports(WatchedModules& watched, EventWriter& writer, const WallClock& now) {
    for (auto& m : watched.Modules) {
        WatchEvent line;
        line.Kind = WatchEventKind::Report;
        line.At = now();
        line.Crate = m->Crate();
        line.Slot = m->Slot();
        line.Span = m->TakeSpan();
        writer.Write(line);
    }
}

// The modules stopped and closed, what is left waits for its reader: the last events and
// report lines, then each module's summary.
void FinishWatch(const Options& o, const WatchEnvironment& environment, WatchedModules& watched,
                 EventWriter& writer) {
    ProgramOutput& streams = environment.Output;
    std::ostream& out = streams.Out();
    // All are asked to stop before the first is waited for, so their stopping times overlap and do
    // not add up.
    for (auto& m : watched.Modules) {
        m->Stop();
    }
    for (auto& m : watched.Modules) {
        m->Join();
    }
    streams.SetRunning(false);
    // After the joins no module thread can push, so this drain takes the last of the events.
    writer.Drain(watched.Events);
    WriteReports(watched, writer, environment.Now);
    // Read after the last drain, which may itself add to the count. The number belongs to the
    // shared output and not to a module, so each summary carries the same one.
    const std::size_t lost = streams.LinesLost();
    for (auto& m : watched.Modules) {
        WriteSummary(o, out, *m, lost, environment.Now);
    }
    if (lost > 0 && o.OutputFormat == Format::Text) {
        out << lost << " lines not written during the watch: their reader did not keep up\n";
    }
    out.flush();
}

} // namespace

int Watch(const Options& o, const WatchEnvironment& environment) {
    ProgramOutput& streams = environment.Output;
    std::ostream& out = streams.Out();
    const auto started = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (o.DurationGiven) {
        deadline = started + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(o.DurationS));
    }
    const auto ending = [&] {
        return environment.StopRequested() || (deadline && Clock::now() >= *deadline);
    };

    // Declared before watched, so it is destroyed after the modules, which hold references into
    // it.
    const std::unique_ptr<MetricsExporter> exporter = StartExporter(o, out);
    EventWriter writer(o, environment);
    streams.SetRunning(true);
    std::string serial;
    std::vector<std::int32_t> slots;
    // False means the watch was ended while still looking for its targets. No module was started,
    // so there is nothing to stop or sum up.
    if (!FindTargets(o, environment, writer, ending, serial, slots)) {
        return 0;
    }
    WatchedModules watched;
    StartModules(o, environment, serial, slots, exporter.get(), watched);

    const auto report_every =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.ReportEveryS));
    auto next_report = started + report_every;
    // Standard output that can no longer be written (a reader gone) ends the watch: main reports
    // it with exit status 4 rather than watching on with nobody told.
    while (!ending() && out) {
        std::this_thread::sleep_for(PollInterval);
        writer.Drain(watched.Events);
        if (Clock::now() >= next_report) {
            WriteReports(watched, writer, environment.Now);
            // Stepping from the planned time keeps the rhythm from drifting: with a 60 s period, a
            // report written at 60.1 s is still followed by one due at 120 s.
            next_report += report_every;
        }
    }
    FinishWatch(o, environment, watched, writer);
    return 0;
}

} // namespace check

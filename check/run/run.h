// A measurement: every opened module receives in its own thread through the shared receive loop
// until the duration has passed, each has counted its changes, a stop signal came, or its receive
// failed. The main thread hands fresh changes and a tick twice a second to an observer (the
// per-change lines and the progress line), so output never waits inside a receive loop.
// Receives wait in short slices, so the run ends on time whatever the server does; stopping the
// modules, which waits for the server, comes after the results are handed back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/datarule.h"
#include "modulereceiver.h"
#include "report/cratetable.h"
#include "run/changelog.h"
#include "targets/crateaccess.h"

namespace check {

struct ChangeRecord {
    double T = 0;            // seconds since the module's first word: words received / rate
    std::uint16_t Start = 0; // the marks the word changed to
    std::uint16_t Sec = 0;
    std::int32_t Words = 0;    // words since the previous change, the changing word included
    bool Counted = false;      // false for the changes left out at the start
    std::int64_t RunWords = 0; // words of the run up to and including the changing word
};

struct ModuleResult {
    std::int32_t Slot = 0;
    std::int32_t Channels = 0;
    long double RateHz = 0; // all channels, as the window writes it
    ChangeLog Changes;
    // The shared statistics at the end: MIN and MAX over the counted changes.
    std::int32_t CountedChanges = 0;
    std::int32_t MinWords = 0;
    std::int32_t MaxWords = 0;
    ReceiveOutcome Outcome;
    std::int64_t Words = 0; // received in the run
    // Seconds from the run's start until the module was told to stop (or its receive failed):
    // the time for which its rate owes words.
    double ReceivingS = 0;
    // Seconds from the run's start to the receive that last brought words; nullopt for none.
    std::optional<double> LastWordsS;
    // The first window of the data-stops rule that fell short (datarule.h), if one did.
    std::optional<WindowShortfall> Shortfall;
    // Set by the caller from the verdict's rule on missing data: the module delivered until its
    // end (false for a module that stalled, failed or never delivered).
    bool ReceivingAtEnd = false;
};

enum class RunEnd { Duration, Changes, Signal, ModulesEnded };

struct RunResult {
    std::vector<ModuleResult> Modules;
    // With several modules: the crate table, built as the changes came.
    std::optional<CrateTableBuilder> Table;
    RunEnd End = RunEnd::Duration;
    double ElapsedS = 0;
};

// Seconds from the module's first word to `change`: its words over the rate, as the change
// lines give them.
double ChangeTimeS(const ModuleResult& module, const LoggedChange& change);

struct RunSettings {
    double DurationS = 30;
    std::optional<std::int32_t> Changes; // counted changes after which a module stops
    std::int32_t Skip = 5;
    std::optional<std::int32_t> ExpectWords; // --expect: the mark interval the data rule allows
    std::uint32_t ReceiveSliceMs = 250;      // the longest one receive waits
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Changes since the last call, per module index, in their order.
    virtual void OnChanges(std::size_t module, const ModuleResult& soFar,
                           const std::vector<ChangeRecord>& fresh) = 0;
    // About twice a second while the run goes on.
    virtual void OnTick(double elapsedS, const std::vector<ModuleResult>& soFar) = 0;
};

class ModuleWorker;
class RunWake;

// The modules' threads of one run. Receive() returns as soon as every receive loop has ended;
// each thread then stops its module, which may take the library's request timeout when the
// server does not answer. Finish() (or the destructor) waits for that.
class ModuleRun {
public:
    ModuleRun(const std::vector<OpenedModule*>& modules, const RunSettings& settings);
    ~ModuleRun();
    ModuleRun(const ModuleRun&) = delete;
    ModuleRun& operator=(const ModuleRun&) = delete;

    // Once. `stopRequested` is polled (a signal handler sets it).
    RunResult Receive(RunObserver& observer, const std::function<bool()>& stopRequested);
    void Finish();

private:
    RunSettings settings_;
    std::unique_ptr<RunWake> wake_;
    std::vector<std::unique_ptr<ModuleWorker>> workers_;
};

} // namespace check

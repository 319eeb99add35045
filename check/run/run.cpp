#include "run/run.h"

#include <algorithm>
#include <utility>

#include "engine/modulethread.h"
#include "ratesettings.h"

namespace check {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto TickInterval = std::chrono::milliseconds(500);
constexpr auto PollInterval = std::chrono::milliseconds(100);

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

double ChangeTimeS(const ModuleResult& module, const LoggedChange& change) {
    const double rate = static_cast<double>(module.RateHz);
    return rate > 0 ? static_cast<double>(change.RunWords) / rate : 0;
}

// Wakes the run's thread when a module has something for it, or has ended.
class RunWake {
public:
    void Notify() {
        {
            std::lock_guard guard(lock_);
            woken_ = true;
        }
        wake_.notify_one();
    }
    void Wait(Clock::duration longest) {
        std::unique_lock guard(lock_);
        wake_.wait_for(guard, longest, [this] { return woken_; });
        woken_ = false;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
};

// One module's run on its thread (ModuleThread) and what it has found, handed over under the
// thread's lock.
class ModuleWorker {
public:
    ModuleWorker(OpenedModule& module, const RunSettings& settings, RunWake& wake)
        : module_(module), settings_(settings), wake_(wake), thread_(settings.ReceiveSliceMs) {
        Ltr11Record& record = module_.Record();
        result_.Slot = module_.Slot();
        result_.Channels = record.ChannelCount;
        result_.RateHz = TotalRateHz(record.ChannelCount, record.ChannelRate);
    }
    ~ModuleWorker() {
        Stop(Clock::now());
        Join();
    }
    ModuleWorker(const ModuleWorker&) = delete;
    ModuleWorker& operator=(const ModuleWorker&) = delete;

    void Start(Clock::time_point started) {
        started_ = started;
        deadline_ = started + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(settings_.DurationS));
        thread_.Start([this] { Body(); });
    }
    // The first call decides the time for which the module's rate owes words.
    void Stop(Clock::time_point at) {
        const auto guard = thread_.Lock();
        StopLocked(at);
    }
    void Join() { thread_.Join(); }

    ModuleThread::Guard Lock() { return thread_.Lock(); }
    // Under Lock().
    bool Ended() const { return ended_; }
    bool ReachedChanges() const { return reached_changes_; }
    std::vector<ChangeRecord> TakeFresh() { return std::exchange(fresh_, {}); }
    // Everything but the changes, which TakeFresh() hands over.
    const ModuleResult& Result() const { return result_; }

private:
    void StopLocked(Clock::time_point at) {
        if (!stop_at_) {
            stop_at_ = at;
            // Nothing received after the run's duration counts, so its words are not owed.
            result_.ReceivingS = Seconds(std::min(at, deadline_) - started_);
        }
        thread_.EndReceive();
    }

    // On the thread: one change, handed over.
    void OnChange(const RunChange& change, DataWindows& windows) {
        windows.OnInterval(change.Change.Period);
        const double rate = static_cast<double>(result_.RateHz);
        ChangeRecord record;
        record.T = rate > 0 ? static_cast<double>(change.RunWords) / rate : 0;
        record.Start = change.StartMark;
        record.Sec = change.SecMark;
        record.Words = change.Change.Period;
        record.Counted = change.Change.Counted;
        record.RunWords = change.RunWords;
        {
            const auto guard = thread_.Lock();
            if (reached_changes_) {
                return; // the rest of a block that held the last change wanted
            }
            fresh_.push_back(record);
            if (record.Counted) {
                ++result_.CountedChanges;
                result_.MinWords = change.Change.MinWords;
                result_.MaxWords = change.Change.MaxWords;
                if (settings_.Changes && result_.CountedChanges >= *settings_.Changes) {
                    reached_changes_ = true;
                    StopLocked(Clock::now());
                }
            }
        }
        wake_.Notify();
    }

    void Body() {
        {
            const auto guard = thread_.Lock();
            // A stop asked before the thread began has ended the receive already.
            thread_.BeginReceive(guard);
            if (stop_at_) {
                thread_.EndReceive();
            }
        }
        DataWindows windows(result_.RateHz, settings_.ExpectWords);
        // When the block being handed over arrived: what came after the run's duration is not
        // the run's, however early the module sampled it.
        std::optional<Clock::time_point> block_at;
        const auto past_deadline = [&] {
            if (!block_at) {
                block_at = Clock::now();
            }
            if (*block_at < deadline_) {
                return false;
            }
            thread_.EndReceive();
            return true;
        };
        thread_.Receive(
            module_.Record(), settings_.Skip,
            [&](const RunChange& change) {
                if (!past_deadline()) {
                    OnChange(change, windows);
                }
                return false;
            },
            [&](const RunBlock& block) {
                const bool late = past_deadline();
                const double at = Seconds(*block_at - started_);
                block_at.reset();
                if (late) {
                    return;
                }
                // A window that falls short is kept until its data is made up, so the run's
                // end judges it (AtEnd): a stall made up before then is no shortfall.
                windows.OnBlock(at, block.RunWords);
                const auto guard = thread_.Lock();
                result_.Words = block.RunWords;
                if (block.Words > 0) {
                    result_.LastWordsS = at;
                }
            },
            // The run's results are complete before the module is stopped.
            [&](const ReceiveOutcome& outcome) {
                {
                    const auto guard = thread_.Lock();
                    // A failed receive ends the time the module was receiving.
                    StopLocked(Clock::now());
                    result_.Outcome = outcome;
                    result_.Shortfall = windows.AtEnd(result_.ReceivingS, result_.Words);
                    ended_ = true;
                }
                wake_.Notify();
            });
    }

    OpenedModule& module_;
    const RunSettings& settings_;
    RunWake& wake_;
    Clock::time_point started_;
    Clock::time_point deadline_;

    // Guarded by the thread's lock.
    ModuleResult result_;
    std::vector<ChangeRecord> fresh_;
    bool ended_ = false;
    bool reached_changes_ = false;
    std::optional<Clock::time_point> stop_at_;

    // Last, so that it is stopped and joined before the rest goes.
    ModuleThread thread_;
};

ModuleRun::ModuleRun(const std::vector<OpenedModule*>& modules, const RunSettings& settings)
    : settings_(settings), wake_(std::make_unique<RunWake>()) {
    for (OpenedModule* module : modules) {
        workers_.push_back(std::make_unique<ModuleWorker>(*module, settings_, *wake_));
    }
}

ModuleRun::~ModuleRun() {
    Finish();
}

void ModuleRun::Finish() {
    const auto now = Clock::now();
    for (auto& worker : workers_) {
        worker->Stop(now);
    }
    for (auto& worker : workers_) {
        worker->Join();
    }
}

RunResult ModuleRun::Receive(RunObserver& observer, const std::function<bool()>& stopRequested) {
    RunResult run;
    const auto started = Clock::now();
    const auto deadline = started + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(settings_.DurationS));
    auto next_tick = started + TickInterval;
    std::optional<Clock::time_point> stop_at;

    // Each module's result as this thread has it: the workers keep only the changes not yet
    // taken and the figures of the statistics, so a poll copies no more than what is new.
    std::vector<ModuleResult> results(workers_.size());
    if (workers_.size() > 1) {
        std::vector<std::int32_t> slots;
        std::vector<long double> rates;
        for (const auto& worker : workers_) {
            slots.push_back(worker->Result().Slot);
            rates.push_back(worker->Result().RateHz);
        }
        run.Table.emplace(std::move(slots), std::move(rates));
    }
    // Takes what the workers found since the last call and hands the new changes to the
    // observer, outside the lock.
    const auto deliver = [&] {
        std::vector<std::vector<ChangeRecord>> fresh(workers_.size());
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            const auto guard = workers_[i]->Lock();
            fresh[i] = workers_[i]->TakeFresh();
            ChangeLog changes = std::move(results[i].Changes);
            results[i] = workers_[i]->Result();
            results[i].Changes = std::move(changes);
        }
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            for (const ChangeRecord& change : fresh[i]) {
                results[i].Changes.push_back(change);
                if (run.Table) {
                    run.Table->Add(i, change.Start, change.Sec, change.Words);
                }
            }
            if (!fresh[i].empty()) {
                observer.OnChanges(i, results[i], fresh[i]);
            }
        }
    };

    for (auto& worker : workers_) {
        worker->Start(started);
    }
    while (true) {
        bool all_ended = true;
        bool all_reached = true;
        wake_->Wait(PollInterval);
        for (const auto& worker : workers_) {
            const auto guard = worker->Lock();
            all_ended = all_ended && worker->Ended();
            all_reached = all_reached && worker->ReachedChanges();
        }
        const auto now = Clock::now();
        deliver();
        if (now >= next_tick) {
            observer.OnTick(Seconds(now - started), results);
            next_tick += TickInterval;
            if (next_tick < now) {
                next_tick = now + TickInterval;
            }
        }
        if (all_ended) {
            if (!stop_at) {
                run.End = all_reached ? RunEnd::Changes : RunEnd::ModulesEnded;
                stop_at = now;
            }
            break;
        }
        if (!stop_at) {
            if (stopRequested()) {
                run.End = RunEnd::Signal;
                stop_at = now;
            } else if (now >= deadline) {
                run.End = RunEnd::Duration;
                stop_at = now;
            }
            if (stop_at) {
                for (auto& worker : workers_) {
                    worker->Stop(*stop_at);
                }
            }
        }
    }
    deliver();
    run.ElapsedS = run.End == RunEnd::Duration ? settings_.DurationS : Seconds(*stop_at - started);
    run.Modules = std::move(results);
    return run;
}

} // namespace check

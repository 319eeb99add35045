#include "run/measurement.h"

#include <memory>

#include "cli/programinfo.h"
#include "plot/plotfile.h"
#include "report/numbertext.h"
#include "report/report.h"
#include "run/liveoutput.h"
#include "targets/opentargets.h"

namespace check {

namespace {

// The run half: the modules receive until the run ends, then are stopped and closed, each
// waiting at most the library's request timeout for a server that no longer answers, before the
// report waits for its reader.
RunResult Acquire(const Options& options, OpenedTargets& targets, ProgramOutput& streams,
                  const std::function<bool()>& stopRequested) {
    std::vector<OpenedModule*> modules;
    for (const auto& module : targets.Modules) {
        modules.push_back(module.get());
    }
    ProgressLine progress(!options.Quiet, streams);
    LiveOutput live(options, modules.size() > 1, streams.Out(), progress);
    RunSettings run_settings;
    run_settings.DurationS = options.DurationS;
    run_settings.Changes = options.Changes;
    run_settings.Skip = options.Skip;
    run_settings.ExpectWords = options.Expect;
    ModuleRun module_run(modules, run_settings);
    // While the run goes on, output that nobody reads is dropped and counted rather than
    // waited for: the run's end and its figures come from the run alone.
    streams.SetRunning(true);
    RunResult run = module_run.Receive(live, stopRequested);
    progress.Clear();
    module_run.Finish();
    targets.Modules.clear();
    streams.SetRunning(false);
    return run;
}

RunContext ContextOf(const Options& options, const std::string& serial, const RunResult& run,
                     const ProgramOutput& streams) {
    RunContext context;
    context.Crate = serial;
    context.SyncType = options.SyncType;
    context.Prescaler = options.Prescaler;
    context.Divider = options.Divider;
    context.Skip = options.Skip;
    context.DurationS = run.ElapsedS;
    context.Interrupted = run.End == RunEnd::Signal;
    context.LinesLost = streams.LinesLost();
    context.Expected = ExpectationOf(options);
    return context;
}

// Where the report goes: with csv or jsonl, standard output holds the rows only and the summary
// goes to standard error.
struct ReportStreams {
    std::ostream& Out;
    std::ostream& Summary;
};

Verdict ReportModule(const Options& options, const RunContext& context, const RunResult& run,
                     const Summary& summary, const ReportStreams& to) {
    if (options.Json) {
        StreamedDocument streamed;
        const nlohmann::ordered_json doc =
            ModuleRunDocument(context, summary, run.Modules.front(), streamed);
        streamed.Write(to.Out, doc);
    } else {
        WriteTextSummary(to.Summary, context, summary);
        WriteLinesLost(to.Summary, context);
    }
    return summary.Result;
}

// The interruption is said once: after each module's own findings, and after the crate's,
// which repeat them.
Verdict ReportCrate(const Options& options, const RunContext& context, RunResult& run,
                    std::vector<Summary>& summaries, const std::string& interrupted,
                    const ReportStreams& to) {
    std::vector<bool> receiving;
    for (const ModuleResult& m : run.Modules) {
        receiving.push_back(m.ReceivingAtEnd);
    }
    const CrateTable table = std::move(*run.Table).Finish(receiving);
    CrateVerdict crate = JudgeCrate(summaries, table);
    crate.Reason += interrupted;
    for (Summary& s : summaries) {
        s.Reason += interrupted;
    }
    if (options.Json) {
        StreamedDocument streamed;
        const nlohmann::ordered_json doc =
            CrateDocument(context, summaries, run.Modules, table, crate, streamed);
        streamed.Write(to.Out, doc);
    } else {
        for (const Summary& s : summaries) {
            WriteTextSummary(to.Summary, context, s);
        }
        if (!options.SummaryOnly) {
            WriteCrateTable(to.Summary, table);
        }
        WriteCrateVerdict(to.Summary, crate);
        WriteLinesLost(to.Summary, context);
    }
    return crate.Result;
}

// The report half: the summaries, the verdict and the plot; returns the exit status.
int Report(const Options& options, const std::string& serial, RunResult& run,
           ProgramOutput& streams) {
    std::ostream& out = streams.Out();
    std::ostream& err = streams.Err();
    const RunContext context = ContextOf(options, serial, run, streams);
    const std::string interrupted =
        context.Interrupted ? "; interrupted after " + DurationText(run.ElapsedS) : "";
    std::vector<Summary> summaries;
    for (ModuleResult& m : run.Modules) {
        summaries.push_back(Summarise(m, context.Expected, options.Skip, run.ElapsedS));
        m.ReceivingAtEnd = m.Outcome.End == ReceiveEnd::Stopped && !summaries.back().DataShort;
    }
    const ReportStreams to{out, options.OutputFormat == Format::Text || options.Json ? out : err};
    Verdict verdict = Verdict::Fail;
    if (run.Modules.size() > 1) {
        verdict = ReportCrate(options, context, run, summaries, interrupted, to);
    } else {
        summaries.front().Reason += interrupted;
        verdict = ReportModule(options, context, run, summaries.front(), to);
    }
    out.flush();
    for (const Summary& s : summaries) {
        if (s.Failure) {
            err << ProgramName << ": " << *s.Failure << "\n";
        }
    }
    int status = ExitStatus(verdict);
    if (options.Plot) {
        try {
            WritePlotFile(*options.Plot, context, run.Modules, summaries);
        } catch (const std::exception& e) {
            err << ProgramName << ": " << e.what() << "\n";
            status = OutputFailedStatus;
        }
    }
    return status;
}

} // namespace

int Measure(const Options& options, CrateServer& server, ProgramOutput& streams,
            const std::function<bool()>& stopRequested) {
    OpenedTargets targets = OpenTargets(options, server);
    RunResult run = Acquire(options, targets, streams, stopRequested);
    return Report(options, targets.Crate, run, streams);
}

} // namespace check

#include "run/measurement.h"

#include <memory>

#include "cli/programinfo.h"
#include "plot/plotfile.h"
#include "report/numbertext.h"
#include "report/report.h"
#include "run/liveoutput.h"
#include "targets/opentargets.h"

namespace check {

int Measure(const Options& options, CrateServer& server, ProgramOutput& streams,
            const std::function<bool()>& stopRequested) {
    std::ostream& out = streams.Out();
    std::ostream& err = streams.Err();
    OpenedTargets targets = OpenTargets(options, server);
    const std::string& serial = targets.Crate;
    std::vector<OpenedModule*> modules;
    for (const auto& module : targets.Modules) {
        modules.push_back(module.get());
    }

    const bool several = modules.size() > 1;
    // With csv or jsonl, standard output holds the rows only; the summary goes to stderr.
    std::ostream& summary_out = options.OutputFormat == Format::Text || options.Json ? out : err;
    ProgressLine progress(!options.Quiet, streams);
    LiveOutput live(options, several, out, progress);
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
    // The modules are stopped and closed, each waiting at most the library's request timeout
    // for a server that no longer answers, before the report waits for its reader.
    module_run.Finish();
    targets.Modules.clear();
    streams.SetRunning(false);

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
    const std::string interrupted =
        context.Interrupted ? "; interrupted after " + DurationText(run.ElapsedS) : "";

    std::vector<Summary> summaries;
    for (ModuleResult& m : run.Modules) {
        summaries.push_back(Summarise(m, context.Expected, options.Skip, run.ElapsedS));
        m.ReceivingAtEnd = m.Outcome.End == ReceiveEnd::Stopped && !summaries.back().DataShort;
    }

    // Said once: after each module's own findings, and after the crate's, which repeat them.
    const auto say_interrupted = [&] {
        for (Summary& s : summaries) {
            s.Reason += interrupted;
        }
    };
    Verdict verdict = Verdict::Fail;
    if (!several) {
        say_interrupted();
        verdict = summaries.front().Result;
        if (options.Json) {
            StreamedDocument streamed;
            const nlohmann::ordered_json doc =
                ModuleRunDocument(context, summaries.front(), run.Modules.front(), streamed);
            streamed.Write(out, doc);
        } else {
            WriteTextSummary(summary_out, context, summaries.front());
            WriteLinesLost(summary_out, context);
        }
    } else {
        std::vector<bool> receiving;
        for (const ModuleResult& m : run.Modules) {
            receiving.push_back(m.ReceivingAtEnd);
        }
        const CrateTable table = std::move(*run.Table).Finish(receiving);
        CrateVerdict crate = JudgeCrate(summaries, table);
        crate.Reason += interrupted;
        say_interrupted();
        verdict = crate.Result;
        if (options.Json) {
            StreamedDocument streamed;
            const nlohmann::ordered_json doc =
                CrateDocument(context, summaries, run.Modules, table, crate, streamed);
            streamed.Write(out, doc);
        } else {
            for (const Summary& s : summaries) {
                WriteTextSummary(summary_out, context, s);
            }
            if (!options.SummaryOnly) {
                WriteCrateTable(summary_out, table);
            }
            WriteCrateVerdict(summary_out, crate);
            WriteLinesLost(summary_out, context);
        }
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

} // namespace check

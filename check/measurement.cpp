/*
 * Runs one complete check on a crate and turns its outcome into an exit status. Control goes
 * straight down: the crate and slots are picked, the modules opened and handed to a ModuleRun, and
 * Receive blocks while LiveOutput takes the rows. Only after the modules are closed are the
 * results summarised, judged and written. One module is reported by its own summary; several are
 * also judged together through a crate table. Exceptions from picking, opening or running leave to
 * the caller, while a plot that fails is caught here and only changes the status.
 */
#include "measurement.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "liveoutput.h"
#include "modulepick.h"
#include "numbertext.h"
#include "plotfile.h"
#include "programinfo.h"
#include "report.h"
#include "stopsignal.h"

namespace check {

int Measure(const Options& options, CrateServer& server, StandardStreams& streams) {
    const std::string serial = PickCrate(options, server.Crates(), server);
    const SlotIds ids = server.Modules(serial);
    const std::vector<std::int32_t> slots = PickSlots(options, serial, ids);
    // The LTR021 is looked for before anything is applied, and the sync type is set before the
    // modules are opened, so the run sees the new type from its first word.
    if (options.SyncType) {
        if (std::find(ids.begin(), ids.end(), SyncModuleId) == ids.end()) {
            throw CrateError("crate " + serial +
                                 " has no LTR021, so --sync cannot set its sync "
                                 "type",
                             0);
        }
        server.ApplySyncType(serial, *options.SyncType);
    }

    const ModuleSettings settings{options.Channels, options.Prescaler, options.Divider};
    // The first vector owns the modules and the second lends plain pointers to the run. The
    // pointers stay valid while the owning vector grows, because each module sits in its own heap
    // allocation. If opening a later slot throws, the earlier modules are destroyed on the way
    // out.
    std::vector<std::unique_ptr<OpenedModule>> opened;
    std::vector<OpenedModule*> modules;
    for (const std::int32_t slot : slots) {
        opened.push_back(std::make_unique<OpenedModule>(server, serial, slot, settings));
        modules.push_back(opened.back().get());
    }

    const bool several = modules.size() > 1;
    // With csv or jsonl, standard output holds the rows only; the summary goes to stderr.
    std::ostream& summary_out =
        options.OutputFormat == Format::Text || options.Json ? std::cout : std::cerr;
    ProgressLine progress(!options.Quiet, streams);
    LiveOutput live(options, several, std::cout, progress);
    RunSettings run_settings;
    run_settings.DurationS = options.DurationS;
    run_settings.Changes = options.Changes;
    run_settings.Skip = options.Skip;
    run_settings.ExpectWords = options.Expect;
    ModuleRun module_run(modules, run_settings);
    // While the run goes on, output that nobody reads is dropped and counted rather than
    // waited for: the run's end and its figures come from the run alone.
    streams.SetRunning(true);
    RunResult run = module_run.Receive(live, StopSignalled);
    progress.Clear();
    // The modules are stopped and closed, each waiting at most the library's request timeout
    // for a server that no longer answers, before the report waits for its reader.
    module_run.Finish();
    // The pointers in the second vector dangle from here on, so nothing below may reach a module
    // through them; the report works from run alone.
    opened.clear();
    streams.SetRunning(false);

    RunContext context;
    context.Crate = serial;
    context.SyncType = options.SyncType;
    context.Prescaler = options.Prescaler;
    context.Divider = options.Divider;
    context.Skip = options.Skip;
    // The time actually measured, not the time asked for: a 30 s run interrupted after 12 s is
    // reported as 12 s.
    context.DurationS = run.ElapsedS;
    context.Interrupted = run.End == RunEnd::Signal;
    // Read after running mode is switched off, so that the count takes in the whole run.
    context.LinesLost = streams.LinesLost();
    if (options.Expect) {
        context.Expected = Expectation{*options.Expect, options.Tolerance};
    }
    const std::string interrupted =
        context.Interrupted ? "; interrupted after " + DurationText(run.ElapsedS) : "";

    std::vector<Summary> summaries;
    for (ModuleResult& m : run.Modules) {
        summaries.push_back(Summarise(m, context.Expected, options.Skip, run.ElapsedS));
        // A module counts as receiving at the end only if its loop was stopped rather than failed,
        // and its summary found no shortage of data. The crate table below is finished with these
        // flags, so they must be set first.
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
            streamed.Write(std::cout, doc);
        } else {
            WriteTextSummary(summary_out, context, summaries.front());
            WriteLinesLost(summary_out, context);
        }
    } else {
        std::vector<bool> receiving;
        for (const ModuleResult& m : run.Modules) {
            receiving.push_back(m.ReceivingAtEnd);
        }
        // Finishing consumes the table held in the run. The flags are in the same order as the
        // run's modules.
        const CrateTable table = std::move(*run.Table).Finish(receiving);
        // The crate is judged before the interruption is added to the module reasons; otherwise
        // its own reason, which repeats them, would carry that text more than once.
        CrateVerdict crate = JudgeCrate(summaries, table);
        crate.Reason += interrupted;
        say_interrupted();
        verdict = crate.Result;
        if (options.Json) {
            StreamedDocument streamed;
            const nlohmann::ordered_json doc =
                CrateDocument(context, summaries, run.Modules, table, crate, streamed);
            streamed.Write(std::cout, doc);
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
    // Flushed first so that the report comes before the failure lines when both streams go to one
    // terminal.
    std::cout.flush();
    for (const Summary& s : summaries) {
        if (s.Failure) {
            std::cerr << ProgramName << ": " << *s.Failure << "\n";
        }
    }

    int status = ExitStatus(verdict);
    if (options.Plot) {
        try {
            WritePlotFile(*options.Plot, context, run.Modules, summaries);
        } catch (const std::exception& e) {
            std::cerr << ProgramName << ": " << e.what() << "\n";
            // A plot that cannot be written outranks the verdict: even a passing run then ends
            // with the output-failed status.
            status = OutputFailedStatus;
        }
    }
    return status;
}

} // namespace check

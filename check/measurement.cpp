#include "measurement.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "liveoutput.h"
#include "plot.h"
#include "programinfo.h"
#include "report.h"
#include "stopsignal.h"

namespace check {

namespace {

std::string PickCrate(const Options& options, const std::vector<std::string>& crates,
                      const CrateServer& server) {
    if (crates.empty()) {
        throw CrateError("the crate server at " + server.Where() + " lists no crate", 0);
    }
    if (!options.Crate) {
        return crates.front();
    }
    if (std::find(crates.begin(), crates.end(), *options.Crate) == crates.end()) {
        std::string known;
        for (const std::string& c : crates) {
            known += (known.empty() ? "" : ", ") + c;
        }
        throw CrateError("crate " + *options.Crate + " not found; the crate server at " +
                             server.Where() + " lists " + known,
                         0);
    }
    return *options.Crate;
}

std::vector<std::int32_t> PickSlots(const Options& options, const std::string& serial,
                                    const SlotIds& ids) {
    std::vector<std::int32_t> ltr11;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == Ltr11ModuleId) {
            ltr11.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    if (options.Slots.empty()) {
        if (ltr11.empty()) {
            throw CrateError("crate " + serial + " holds no LTR11", 0);
        }
        return options.AllSlots ? ltr11 : std::vector<std::int32_t>{ltr11.front()};
    }
    for (const std::int32_t slot : options.Slots) {
        const std::uint16_t id = ids[static_cast<std::size_t>(slot - 1)];
        if (id != Ltr11ModuleId) {
            const std::string name = ModuleName(id);
            throw CrateError("slot " + std::to_string(slot) + " of crate " + serial +
                                 " holds no LTR11 (" + (name.empty() ? "empty" : name) + ")",
                             0);
        }
    }
    return options.Slots;
}

} // namespace

int Measure(const Options& options, CrateServer& server) {
    const std::string serial = PickCrate(options, server.Crates(), server);
    const SlotIds ids = server.Modules(serial);
    const std::vector<std::int32_t> slots = PickSlots(options, serial, ids);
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
    ProgressLine progress(!options.Quiet);
    LiveOutput live(options, several, std::cout, progress);
    const RunSettings run_settings{options.DurationS, options.Changes, options.Skip};
    const RunResult run = RunModules(modules, run_settings, live, StopSignalled);
    progress.Clear();
    opened.clear(); // every module closed before the report

    RunContext context;
    context.Crate = serial;
    context.SyncType = options.SyncType;
    context.Prescaler = options.Prescaler;
    context.Divider = options.Divider;
    context.Skip = options.Skip;
    context.DurationS = run.ElapsedS;
    context.Interrupted = run.End == RunEnd::Signal;
    if (options.Expect) {
        context.Expected = Expectation{*options.Expect, options.Tolerance};
    }

    std::vector<Summary> summaries;
    bool failed_on_crate = false;
    for (const ModuleResult& m : run.Modules) {
        summaries.push_back(Summarise(m, context.Expected, options.Skip, run.ElapsedS));
        failed_on_crate = failed_on_crate || summaries.back().Failure.has_value();
    }

    bool pass = false;
    if (!several) {
        pass = summaries.front().Pass;
        if (options.Json) {
            std::cout << DocumentText(SummaryDocument(context, summaries.front()));
        } else {
            WriteTextSummary(summary_out, context, summaries.front());
        }
    } else {
        const CrateTable table = BuildCrateTable(run.Modules);
        const CrateVerdict verdict = JudgeCrate(summaries, table);
        pass = verdict.Pass;
        if (options.Json) {
            const nlohmann::ordered_json doc = CrateDocument(context, summaries, table, verdict);
            std::cout << DocumentText(doc);
        } else {
            for (const Summary& s : summaries) {
                WriteTextSummary(summary_out, context, s);
            }
            if (!options.SummaryOnly) {
                WriteCrateTable(summary_out, table);
            }
            WriteCrateVerdict(summary_out, pass, verdict.Reason);
        }
    }
    std::cout.flush();

    int status = pass ? 0 : 1;
    if (options.Plot) {
        try {
            WritePlot(*options.Plot, context, run.Modules, summaries);
        } catch (const std::exception& e) {
            std::cerr << ProgramName << ": " << e.what() << "\n";
            status = 2;
        }
    }
    for (const Summary& s : summaries) {
        if (s.Failure) {
            std::cerr << ProgramName << ": " << *s.Failure << "\n";
        }
    }
    return failed_on_crate ? 3 : status;
}

} // namespace check

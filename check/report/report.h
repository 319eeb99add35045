// The summaries a run ends with: the text summary with its histogram bars, the crate table as
// text, and the JSON documents of one module or of several.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/options.h"
#include "report/cratetable.h"
#include "report/streameddocument.h"
#include "run/summary.h"

namespace check {

// What the run was asked to do, for the headers and documents.
struct RunContext {
    std::string Crate;
    std::optional<std::int32_t> SyncType; // applied, or nullopt when left as it was
    std::int32_t Prescaler = 0;
    std::int32_t Divider = 0;
    std::int32_t Skip = 0;
    double DurationS = 0; // how long the run went on
    bool Interrupted = false;
    std::optional<Expectation> Expected;
    // Lines of the run's output dropped because their reader did not keep up (exit status 4).
    std::size_t LinesLost = 0;
};

void WriteTextSummary(std::ostream& out, const RunContext& context, const Summary& summary);
void WriteCrateTable(std::ostream& out, const CrateTable& table);

// A document as printed: indented, ending in a newline; bytes that are no UTF-8 (in a serial
// the server reports, say) are replaced instead of ending the program.
std::string DocumentText(const nlohmann::ordered_json& document);

// The documents' long arrays (the values outside the band, the crate table's marks) are
// printed from the module's changes and the table when `streamed` writes the document.
nlohmann::ordered_json SummaryDocument(const RunContext& context, const Summary& summary,
                                       const ModuleResult& module, StreamedDocument& streamed);
nlohmann::ordered_json CrateTableDocument(const CrateTable& table, StreamedDocument& streamed);
// One mark of the table's document, and mark `index` printed as nlohmann prints it (two blanks
// a level, each line after the first after `indent`), made directly: a long run has hundreds of
// thousands.
nlohmann::ordered_json MarkDocument(const CrateTable& table, const CrateMark& mark);
std::string MarkText(const CrateTable& table, std::size_t index);
void AppendMarkText(std::string& text, const CrateTable& table, std::size_t index,
                    const std::string& indent);

// The verdict of a run with several modules and its reason: the crate table's, made worse by
// any module's own verdict (an error outranks a fail).
struct CrateVerdict {
    Verdict Result = Verdict::Fail;
    std::string Reason;
};
CrateVerdict JudgeCrate(const std::vector<Summary>& summaries, const CrateTable& table);
// The closing line of a run with several modules.
void WriteCrateVerdict(std::ostream& out, const CrateVerdict& verdict);
// The text summary's last line when output was dropped during the run; nothing otherwise.
void WriteLinesLost(std::ostream& out, const RunContext& context);

// The document of a check that ended on a crate-system failure before it measured: what was
// asked, "verdict": "error", the reason and the library status (null for the check's own
// finding, a slot without an LTR11 say).
nlohmann::ordered_json ErrorDocument(const Options& options, const std::string& reason,
                                     std::int32_t status);

// The document of one module's run: SummaryDocument and the lines lost.
nlohmann::ordered_json ModuleRunDocument(const RunContext& context, const Summary& summary,
                                         const ModuleResult& module, StreamedDocument& streamed);

// The document of a run with several modules: crate, modules, crate_table, verdict, reason,
// lines_lost.
nlohmann::ordered_json CrateDocument(const RunContext& context,
                                     const std::vector<Summary>& summaries,
                                     const std::vector<ModuleResult>& modules,
                                     const CrateTable& table, const CrateVerdict& verdict,
                                     StreamedDocument& streamed);

} // namespace check

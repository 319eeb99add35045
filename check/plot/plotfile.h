// Where the plot goes: checked before the run, so a path that cannot be written costs no
// measurement, and written through a file beside it that takes the plot's name only once the
// plot is complete, so a failure leaves no empty or partial file behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/wholefile.h"
#include "report/report.h"
#include "run/run.h"
#include "run/summary.h"

namespace check {

// Why a plot could not be written to `path` ("cannot write the plot to X: Permission denied", or
// that no PNG can be painted on this system), or nullopt when it can. Leaves an existing file as
// it is and creates none.
std::optional<std::string> PlotPathProblem(const std::string& path);

// Throws std::runtime_error when the plot cannot be written; the path is then left as it was.
void WritePlotFile(const std::string& path, const RunContext& context,
                   const std::vector<ModuleResult>& modules, const std::vector<Summary>& summaries);
// The same through `files`, the system's calls or a test's.
void WritePlotFile(const std::string& path, const RunContext& context,
                   const std::vector<ModuleResult>& modules, const std::vector<Summary>& summaries,
                   FileSystem& files);

} // namespace check

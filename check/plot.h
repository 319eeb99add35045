// --plot FILE.png|FILE.svg: the count between marks over the run, one point per change (the
// expected band shaded when there is one), and beside it the histogram of the counted values on
// the same scale. Drawn offscreen with Qt's painting classes; no display needed.
#pragma once

#include <string>
#include <vector>

#include "report.h"
#include "run.h"
#include "summary.h"

namespace check {

// Throws std::runtime_error when the file cannot be written.
void WritePlot(const std::string& path, const RunContext& context,
               const std::vector<ModuleResult>& modules, const std::vector<Summary>& summaries);

} // namespace check

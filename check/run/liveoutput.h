// What a run writes while it goes on: the per-change lines on standard output (none with --json
// or --summary-only) and the progress line on a terminal.
#pragma once

#include <ostream>

#include "cli/options.h"
#include "run/progressline.h"
#include "run/run.h"

namespace check {

class LiveOutput : public RunObserver {
public:
    LiveOutput(const Options& options, bool severalModules, std::ostream& out,
               ProgressLine& progress);
    void OnChanges(std::size_t module, const ModuleResult& soFar,
                   const std::vector<ChangeRecord>& fresh) override;
    void OnTick(double elapsedS, const std::vector<ModuleResult>& soFar) override;

private:
    void WriteHeader();

    const Options& options_;
    bool several_;
    bool lines_;
    bool header_written_ = false;
    std::ostream& out_;
    ProgressLine& progress_;
};

} // namespace check

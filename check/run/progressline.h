// The one-line progress on standard error, only while it is a terminal and --quiet was not given;
// redrawn in place, and cleared before other output to the same terminal. A redraw that finds
// the terminal behind is left out: the next one replaces it.
#pragma once

#include <memory>
#include <string>

#include "run/progressrewrite.h"

namespace synctest::cli {
class LineErasure;
}

namespace check {

class ProgramOutput;

class ProgressLine {
public:
    ProgressLine(bool wanted, ProgramOutput& streams);
    // The terminal's settings as they were (a Windows console's virtual-terminal processing).
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    bool Enabled() const { return enabled_; }
    void Show(const std::string& text);
    void Clear();

private:
    ProgramOutput& streams_;
    bool enabled_ = false;
    bool shown_ = false;
    std::unique_ptr<synctest::cli::LineErasure> erasure_;
    ProgressRewrite rewrite_;
};

} // namespace check

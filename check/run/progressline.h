// The one-line progress on standard error, only while it is a terminal and --quiet was not given;
// redrawn in place, and cleared before other output to the same terminal. A redraw that finds
// the terminal behind is left out: the next one replaces it.
#pragma once

#include <string>

namespace check {

class ProgramOutput;

class ProgressLine {
public:
    ProgressLine(bool wanted, ProgramOutput& streams);
    bool Enabled() const { return enabled_; }
    void Show(const std::string& text);
    void Clear();

private:
    ProgramOutput& streams_;
    bool enabled_ = false;
    bool shown_ = false;
};

} // namespace check

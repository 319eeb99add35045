// The one-line progress on standard error, only while it is a terminal and --quiet was not given;
// redrawn in place, and cleared before other output to the same terminal.
#pragma once

#include <string>

namespace check {

class ProgressLine {
public:
    explicit ProgressLine(bool wanted);
    bool Enabled() const { return enabled_; }
    void Show(const std::string& text);
    void Clear();

private:
    bool enabled_ = false;
    bool shown_ = false;
};

} // namespace check

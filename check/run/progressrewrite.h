// How the progress line is redrawn in place: back to the line's start, the new text, and the
// rest of the old one erased, by the terminal's own sequence where it takes one, otherwise (a
// Windows console without virtual-terminal processing) by blanks over what the old text took.
#pragma once

#include <cstddef>
#include <string>

namespace check {

class ProgressRewrite {
public:
    explicit ProgressRewrite(bool terminalErases) : erases_(terminalErases) {}
    // What to write to show `text` in place of the line shown last.
    std::string Show(const std::string& text);
    // What to write to leave the line empty, the cursor at its start.
    std::string Clear();

private:
    bool erases_;
    std::size_t columns_ = 0; // what the line shown last takes
};

} // namespace check

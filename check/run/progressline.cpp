#include "run/progressline.h"

#include "output/programoutput.h"
#include "system/console.h"

namespace check {

ProgressLine::ProgressLine(bool wanted, ProgramOutput& streams)
    : streams_(streams), enabled_(wanted && streams.ErrorIsTerminal()) {}

void ProgressLine::Show(const std::string& text) {
    if (!enabled_) {
        return;
    }
    streams_.Transient("\r" + text + "\x1b[K");
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!enabled_ || !shown_) {
        return;
    }
    streams_.Transient("\r\x1b[K");
    shown_ = false;
}

} // namespace check

/*
 * Shows and clears one status line through the program's output, and does nothing unless the line
 * is wanted and standard error is a terminal. shown_ keeps Clear from writing when nothing stands
 * there.
 */
#include "run/progressline.h"

#include "output/programoutput.h"
#include "synctest/console.h"
#include "system/console.h"

namespace check {

// Each initialiser reads members set before it, so enabled_, erasure_ and rewrite_ must stay
// declared in this order.
ProgressLine::ProgressLine(bool wanted, ProgramOutput& streams)
    : streams_(streams), enabled_(wanted && streams.ErrorIsTerminal()),
      erasure_(enabled_ ? std::make_unique<synctest::cli::LineErasure>() : nullptr),
      rewrite_(erasure_ != nullptr && erasure_->Available()) {}

ProgressLine::~ProgressLine() {
    // What was written in the console's mode is shown before the mode goes back.
    if (erasure_ != nullptr && erasure_->Switched()) {
        streams_.Drain();
    }
}

void ProgressLine::Show(const std::string& text) {
    if (!enabled_) {
        return;
    }
    streams_.Transient(rewrite_.Show(text));
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!enabled_ || !shown_) {
        return;
    }
    streams_.Transient(rewrite_.Clear());
    shown_ = false;
}

} // namespace check

/*
 * Keeps a single terminal line up to date by returning to its start and erasing to its end; shown_
 * tells Clear whether there is anything to remove.
 */
#include "progressline.h"

#include <cstdio>

#include "console.h"

namespace check {

ProgressLine::ProgressLine(bool wanted) : enabled_(wanted && StandardErrorIsTerminal()) {}

void ProgressLine::Show(const std::string& text) {
    if (!enabled_) {
        return;
    }
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!enabled_ || !shown_) {
        return;
    }
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

} // namespace check

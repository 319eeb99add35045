/*
 * Turns the run's callbacks into output: OnChanges writes a row for each new change, OnTick
 * redraws the progress line. Both may reach the same terminal, so OnChanges clears the progress
 * line before it writes, and the next tick draws it again. The header is handled once, in the
 * constructor for csv or else before the first rows.
 */
#include "run/liveoutput.h"

#include "report/changelines.h"
#include "report/numbertext.h"

namespace check {

LiveOutput::LiveOutput(const Options& options, bool severalModules, std::ostream& out,
                       ProgressLine& progress)
    : options_(options), several_(severalModules), lines_(!options.Json && !options.SummaryOnly),
      out_(out), progress_(progress) {
    // A csv without a change is still a table: its header comes before the run.
    if (lines_ && options.OutputFormat == Format::Csv) {
        WriteHeader();
    }
}

void LiveOutput::WriteHeader() {
    const std::string header = ChangeHeader(options_.OutputFormat, several_);
    if (!header.empty()) {
        out_ << header << "\n" << std::flush;
    }
    // Set even when the format has no header, so that it is not asked for again.
    header_written_ = true;
}

void LiveOutput::OnChanges(std::size_t, const ModuleResult& soFar,
                           const std::vector<ChangeRecord>& fresh) {
    if (!lines_) {
        return;
    }
    progress_.Clear();
    if (!header_written_) {
        WriteHeader();
    }
    for (const ChangeRecord& change : fresh) {
        out_ << ChangeLine(options_.OutputFormat, several_, soFar.Slot, change) << "\n";
    }
    out_.flush();
}

void LiveOutput::OnTick(double elapsedS, const std::vector<ModuleResult>& soFar) {
    if (!progress_.Enabled()) {
        return;
    }
    std::string text = FixedText(elapsedS, 1) + " s of " + DurationText(options_.DurationS);
    for (const ModuleResult& m : soFar) {
        text += several_ ? "  | slot " + std::to_string(m.Slot) + ":" : " ";
        text += " changes " + std::to_string(m.Changes.size());
        if (!m.Changes.empty()) {
            text += ", last " + std::to_string(m.Changes.back().Words);
        }
        // The last change may be an uncounted one, so MIN and MAX wait for a counted one: "  |
        // slot 3: changes 2, last 500, MIN 490, MAX 500".
        if (m.CountedChanges > 0) {
            text += ", MIN " + std::to_string(m.MinWords) + ", MAX " + std::to_string(m.MaxWords);
        }
    }
    progress_.Show(text);
}

} // namespace check

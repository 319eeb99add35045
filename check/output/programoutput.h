// Where a check, a watch or the option parser writes, and what a run tells the writer. The
// program's is StandardStreams (standard output and error through their writer threads); a test
// hands strings and reads them back. A run never writes to the global streams itself.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>

namespace check {

// Exit status of a report that could not be written in full (standard output, the plot).
inline constexpr int OutputFailedStatus = 4;

class ProgramOutput {
public:
    virtual ~ProgramOutput() = default;

    virtual std::ostream& Out() = 0;
    virtual std::ostream& Err() = 0;
    // True while the run goes on: output that does not fit is dropped and counted.
    virtual void SetRunning(bool running) = 0;
    // The lines dropped, and those the caller dropped before they became text (AddLost).
    virtual std::size_t LinesLost() const = 0;
    virtual void AddLost(std::size_t lines) = 0;
    // A progress line's redraw on standard error, never counted as lost.
    virtual void Transient(std::string_view text) = 0;
    // Whether a progress line is worth drawing.
    virtual bool ErrorIsTerminal() const = 0;
    // Waits until what was handed over has reached its reader (the program's streams; a stop
    // request meanwhile ends the program); strings need no waiting.
    virtual void Drain() {}
};

} // namespace check

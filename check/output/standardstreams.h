// The program's standard output and error, each written by an OutputWriter of its own:
// std::cout and std::cerr hand it their text line by line. While a run or a watch goes on, a
// line that finds its buffer full is dropped and counted, so no reader holds the run; before and
// after, lines wait for their reader (and into a file on disk they always do), and a stop request
// during that wait ends the program at once with status 4. At the end Finish() says why any output
// was lost: a stream closed when the program started, a write that failed (a full disk, a reader
// gone), lines dropped.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "output/outputwriter.h"
#include "output/programoutput.h"

namespace check {

class StandardStreams : public ProgramOutput {
public:
    // Which of the two were closed when the program started (opened on /dev/null since).
    StandardStreams(bool outputClosed, bool errorClosed);
    // Hands std::cout and std::cerr their own buffers back; Finish() first.
    ~StandardStreams() override;
    StandardStreams(const StandardStreams&) = delete;
    StandardStreams& operator=(const StandardStreams&) = delete;

    // True while the run goes on: full buffers drop lines instead of waiting.
    std::ostream& Out() override;
    std::ostream& Err() override;
    void SetRunning(bool running) override;
    bool Running() const { return running_; }
    // The lines dropped on both streams, and those the caller dropped before they became text
    // (AddLost: a watch's events that found its queue full).
    std::size_t LinesLost() const override;
    void AddLost(std::size_t lines) override { lost_elsewhere_ += lines; }
    // A progress line's redraw: dropped when it does not fit, and not counted as lost, since
    // the next one replaces it.
    void Transient(std::string_view text) override;
    bool ErrorIsTerminal() const override;
    void Drain() override { Failure(); }

    // Waits until both readers have everything (a stop request ends the program meanwhile, with
    // status 4); then the reason the output is incomplete, if it is.
    std::optional<std::string> Failure();
    // The program's exit status: `status`, or 4 with the reason on standard error when the
    // output is incomplete.
    int Finish(int status);

    // Waits for room or for the reader, giving up (the program ends at once, status 4) on a
    // stop request that came after the run.
    bool GiveUp() const;

private:
    class LineBuffer;

    std::size_t lost_elsewhere_ = 0;
    bool running_ = false;
    unsigned requests_before_ = 0;
    bool output_closed_;
    bool error_closed_;
    std::unique_ptr<OutputWriter> out_;
    std::unique_ptr<OutputWriter> err_;
    std::unique_ptr<LineBuffer> out_buffer_;
    std::unique_ptr<LineBuffer> err_buffer_;
    std::streambuf* previous_out_ = nullptr;
    std::streambuf* previous_err_ = nullptr;
};

} // namespace check

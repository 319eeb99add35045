#include "output/standardstreams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/programinfo.h"
#include "system/console.h"
#include "system/stopsignal.h"

namespace check {

namespace {

// A file on disk has no reader who could hold the run, only a writer that may fall a little
// behind a fast stream: its lines wait for room instead of being lost.
OutputWriter::WhenFull WhenFullFor(bool isFile) {
    return isFile ? OutputWriter::WhenFull::Wait : OutputWriter::WhenFull::Drop;
}

} // namespace

// Collects a line and hands it to the writer at its end, or at a flush (a progress line has no
// end): the unit a full buffer drops is a whole line.
class StandardStreams::LineBuffer : public std::streambuf {
public:
    LineBuffer(OutputWriter& writer, const StandardStreams& owner)
        : writer_(writer), owner_(owner) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            line_.push_back(traits_type::to_char_type(c));
            if (traits_type::to_char_type(c) == '\n') {
                Hand();
            }
        }
        return writer_.Error() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::string_view rest(text, static_cast<std::size_t>(count));
        if (!owner_.Running()) {
            // Waiting for the reader anyway: no need to find the lines.
            line_.append(rest);
            if (line_.size() >= Gathered) {
                Hand();
            }
            return writer_.Error() == 0 ? count : 0;
        }
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::size_t n = end == std::string_view::npos ? rest.size() : end + 1;
            line_.append(rest.substr(0, n));
            rest.remove_prefix(n);
            if (end != std::string_view::npos) {
                Hand();
            }
        }
        return writer_.Error() == 0 ? count : 0;
    }
    int sync() override {
        if (!line_.empty()) {
            flushing_ = true;
            Hand();
            flushing_ = false;
        }
        return writer_.Error() == 0 ? 0 : -1;
    }

private:
    // While the run goes on, each line is handed alone (it is what a full buffer drops); after
    // it, what waits for the reader anyway goes in pieces of up to Gathered bytes.
    static constexpr std::size_t Gathered = 64 * 1024;

    void Hand() {
        if (owner_.Running()) {
            writer_.Offer(line_);
        } else if (line_.size() < Gathered && !flushing_) {
            return;
        } else if (!writer_.Put(line_, [this] { return owner_.GiveUp(); })) {
            std::_Exit(OutputFailedStatus);
        }
        line_.clear();
    }

    OutputWriter& writer_;
    const StandardStreams& owner_;
    std::string line_;
    bool flushing_ = false;
};

StandardStreams::StandardStreams(bool outputClosed, bool errorClosed)
    : output_closed_(outputClosed), error_closed_(errorClosed),
      out_(std::make_unique<OutputWriter>(WriteStandardOutput, OutputWriter::DefaultCapacity,
                                          WhenFullFor(StandardOutputIsFile()))),
      err_(std::make_unique<OutputWriter>(WriteStandardError, OutputWriter::DefaultCapacity,
                                          WhenFullFor(StandardErrorIsFile()))),
      out_buffer_(std::make_unique<LineBuffer>(*out_, *this)),
      err_buffer_(std::make_unique<LineBuffer>(*err_, *this)),
      previous_out_(std::cout.rdbuf(out_buffer_.get())),
      previous_err_(std::cerr.rdbuf(err_buffer_.get())) {}

StandardStreams::~StandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(previous_out_);
    std::cerr.rdbuf(previous_err_);
}

std::ostream& StandardStreams::Out() {
    return std::cout;
}

std::ostream& StandardStreams::Err() {
    return std::cerr;
}

bool StandardStreams::ErrorIsTerminal() const {
    return StandardErrorIsTerminal();
}

void StandardStreams::SetRunning(bool running) {
    if (running_ && !running) {
        // Hand over what is held, so the wait for the reader begins with it.
        std::cout.flush();
        std::cerr.flush();
        requests_before_ = StopRequests();
        WaitingForReader();
    }
    running_ = running;
}

bool StandardStreams::GiveUp() const {
    return StopRequests() > requests_before_;
}

std::size_t StandardStreams::LinesLost() const {
    return out_->Dropped() + err_->Dropped() + lost_elsewhere_;
}

void StandardStreams::Transient(std::string_view text) {
    std::cerr.flush();
    err_->Offer(text, false);
}

std::optional<std::string> StandardStreams::Failure() {
    const auto give_up = [this] { return GiveUp(); };
    std::cout.flush();
    std::cerr.flush();
    if (!out_->Drain(give_up) || !err_->Drain(give_up)) {
        std::_Exit(OutputFailedStatus);
    }
    const auto problem = [](const char* stream, bool closed,
                            int error) -> std::optional<std::string> {
        if (!closed && error == 0) {
            return std::nullopt;
        }
        return std::string("cannot write to standard ") + stream + ": " +
               std::strerror(closed ? EBADF : error);
    };
    if (auto output = problem("output", output_closed_, out_->Error())) {
        return output;
    }
    if (auto error = problem("error", error_closed_, err_->Error())) {
        return error;
    }
    if (LinesLost() > 0) {
        return std::to_string(LinesLost()) +
               " lines of output not written: their reader did not keep up";
    }
    return std::nullopt;
}

int StandardStreams::Finish(int status) {
    SetRunning(false);
    const std::optional<std::string> failure = Failure();
    if (!failure) {
        return status;
    }
    std::cerr << ProgramName << ": " << *failure << "\n";
    Failure();
    return OutputFailedStatus;
}

} // namespace check

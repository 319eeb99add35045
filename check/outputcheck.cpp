/*
 * Gathers what is written to std::cout in a 64 KiB buffer and passes it to WriteStandardOutput,
 * keeping the first error it meets. A full buffer, a flush and Failure all lead to Drain, the one
 * place that writes. Failure has to be asked while the object lives, since the destructor flushes
 * without reporting anything.
 */
#include "outputcheck.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "console.h"

namespace check {

bool StandardOutput::Buffer::Drain() {
    std::size_t done = 0;
    while (error_ == 0 && done < used_) {
        int error = 0;
        const long n = WriteStandardOutput(bytes_.data() + done, used_ - done, error);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && error == EINTR) {
            continue; // a stop signal arrived during the write
        } else {
            // A write that takes nothing and gives no error counts as EIO, or the loop would never
            // end.
            error_ = n < 0 ? error : EIO;
        }
    }
    // Emptied after a failure too, so later text finds room but is dropped by the next Drain.
    used_ = 0;
    return error_ == 0;
}

StandardOutput::Buffer::int_type StandardOutput::Buffer::overflow(int_type c) {
    if (used_ == bytes_.size() && !Drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        bytes_[used_++] = traits_type::to_char_type(c);
    }
    return error_ == 0 ? traits_type::not_eof(c) : traits_type::eof();
}

std::streamsize StandardOutput::Buffer::xsputn(const char* text, std::streamsize count) {
    std::streamsize taken = 0;
    while (taken < count) {
        if (used_ == bytes_.size() && !Drain()) {
            return taken;
        }
        const auto room = static_cast<std::streamsize>(bytes_.size() - used_);
        const std::streamsize n = std::min(room, count - taken);
        std::memcpy(bytes_.data() + used_, text + taken, static_cast<std::size_t>(n));
        used_ += static_cast<std::size_t>(n);
        taken += n;
    }
    return taken;
}

int StandardOutput::Buffer::sync() {
    return Drain() ? 0 : -1;
}

// buffer_ is declared before previous_, so it is built before std::cout is pointed at it.
StandardOutput::StandardOutput() : previous_(std::cout.rdbuf(&buffer_)) {}

StandardOutput::~StandardOutput() {
    std::cout.flush();
    std::cout.rdbuf(previous_);
}

std::optional<std::string> StandardOutput::Failure() {
    std::cout.flush();
    buffer_.Drain();
    if (buffer_.Error() == 0 && std::cout.good()) {
        return std::nullopt;
    }
    return std::string("cannot write to standard output: ") +
           (buffer_.Error() != 0 ? std::strerror(buffer_.Error()) : "the output was not taken");
}

} // namespace check

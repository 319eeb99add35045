/*
 * Sends UTF-8 output to a Windows console as wide text, and to a file or pipe as bytes. While the
 * stream replacement lives, text for std::cout and std::cerr passes through an unbuffered stream
 * buffer to a writer kept for that stream, which converts it and hands it to the system calls. The
 * writer keeps an unfinished character between calls, so bytes must reach it in order.
 */
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>

#include "synctest/console_win32.h"

namespace synctest::cli {

namespace {

HANDLE Handle(StandardStream stream) {
    return GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

class System : public ConsoleCalls {
public:
    bool Mode(StandardStream stream, unsigned long& mode) override {
        DWORD found = 0;
        if (!GetConsoleMode(Handle(stream), &found)) {
            return false;
        }
        mode = found;
        return true;
    }
    bool SetMode(StandardStream stream, unsigned long mode) override {
        return SetConsoleMode(Handle(stream), mode) != 0;
    }
    bool WriteWide(StandardStream stream, const wchar_t* text, unsigned long count,
                   unsigned long& written) override {
        DWORD n = 0;
        const bool ok = WriteConsoleW(Handle(stream), text, count, &n, nullptr) != 0;
        written = n;
        return ok;
    }
    long WriteBytes(StandardStream stream, const char* bytes, std::size_t size,
                    int& error) override {
        // _write returns an int, so a larger count could not be reported back; the caller sees a
        // short count and sends the rest.
        const auto count = static_cast<unsigned>(size > INT_MAX ? INT_MAX : size);
        const int n =
            _write(_fileno(stream == StandardStream::Output ? stdout : stderr), bytes, count);
        error = n < 0 ? errno : 0;
        return n;
    }
};

// The length of `text` without a character its end cuts short.
std::size_t Complete(std::string_view text) {
    const std::size_t n = text.size();
    // Three bytes back are enough, as an unfinished character of four lacks at least one. For 61
    // E2 82 the byte 82 is skipped, then E2 at back 2 needs 3, so the result is 1 and E2 82 wait
    // for their end.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0x80) {
            continue; // a continuation byte: its lead lies further back
        }
        const std::size_t need = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
        return need > back ? n - back : n;
    }
    return n;
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    }
    return wide;
}

bool HighSurrogate(wchar_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// std::cout's and std::cerr's text to the stream's writer, each write whole under a lock.
class StreamBuffer : public std::streambuf {
public:
    explicit StreamBuffer(StandardStream stream) : stream_(stream) {}

protected:
    // No put area is set, so a single character put arrives here and goes out at once. The lock is
    // left to xsputn: std::mutex is not recursive, and taking it here too would deadlock.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::lock_guard<std::mutex> guard(lock_);
        std::streamsize done = 0;
        while (done < count) {
            int error = 0;
            const long n = WriteStandardStream(stream_, text + done,
                                               static_cast<std::size_t>(count - done), error);
            if (n < 0 && error == EINTR) {
                continue;
            }
            // Zero ends the loop too, since a call without progress could repeat forever; the
            // short count tells the stream that the write failed.
            if (n <= 0) {
                break;
            }
            done += n;
        }
        return done;
    }

private:
    StandardStream stream_;
    std::mutex lock_;
};

} // namespace

ConsoleCalls& SystemConsole() {
    static System system;
    return system;
}

ConsoleWriter::ConsoleWriter(StandardStream stream, ConsoleCalls& calls)
    : stream_(stream), calls_(calls) {
    unsigned long mode = 0;
    console_ = calls_.Mode(stream_, mode);
}

// On a console success reports all of `size` as taken, even bytes merely held, or a caller would
// send them again. Given "caf" and C3, it writes "caf", keeps C3 and returns 4; A9 in the next
// call completes the character.
long ConsoleWriter::Write(const char* bytes, std::size_t size, int& error) {
    error = 0;
    if (!console_) {
        return calls_.WriteBytes(stream_, bytes, size, error);
    }
    held_.append(bytes, size);
    const std::size_t complete = Complete(held_);
    const std::wstring text = Wide(std::string_view(held_).substr(0, complete));
    held_.erase(0, complete);
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t piece = std::min(text.size() - done, MaxPiece);
        // A character beyond U+FFFF takes two UTF-16 units; a piece that would end between them
        // leaves the first one to the next piece.
        if (done + piece < text.size() && HighSurrogate(text[done + piece - 1])) {
            --piece;
        }
        unsigned long written = 0;
        // A success that wrote nothing counts as an error as well, or the loop would not end.
        // After a partial write the next piece starts where this one stopped.
        if (!calls_.WriteWide(stream_, text.data() + done, static_cast<unsigned long>(piece),
                              written) ||
            written == 0) {
            error = EIO;
            return -1;
        }
        done += written;
    }
    return static_cast<long>(size);
}

// The mode is changed just when the stream is a console and lacks the flag. found_ keeps the mode
// from before the change, for the destructor to put back.
VirtualTerminal::VirtualTerminal(StandardStream stream, ConsoleCalls& calls)
    : stream_(stream), calls_(calls) {
    if (!calls_.Mode(stream_, found_)) {
        return;
    }
    on_ = (found_ & VirtualTerminalProcessing) != 0 ||
          calls_.SetMode(stream_, found_ | VirtualTerminalProcessing);
}

VirtualTerminal::~VirtualTerminal() {
    if (Switched()) {
        calls_.SetMode(stream_, found_);
    }
}

// The writers outlive the call, so a character split between two calls finds its first bytes
// again. One per stream keeps their held bytes apart.
long WriteStandardStream(StandardStream stream, const char* bytes, std::size_t size, int& error) {
    static ConsoleWriter output(StandardStream::Output, SystemConsole());
    static ConsoleWriter standard_error(StandardStream::Error, SystemConsole());
    return (stream == StandardStream::Output ? output : standard_error).Write(bytes, size, error);
}

bool StandardStreamIsTerminal(StandardStream stream) {
    unsigned long mode = 0;
    return SystemConsole().Mode(stream, mode);
}

struct LineErasure::State {
    VirtualTerminal terminal{StandardStream::Error, SystemConsole()};
};

LineErasure::LineErasure() : state_(std::make_unique<State>()) {}
LineErasure::~LineErasure() = default;

bool LineErasure::Available() const {
    return state_->terminal.On();
}

bool LineErasure::Switched() const {
    return state_->terminal.Switched();
}

struct ConsoleStandardStreams::State {
    StreamBuffer output{StandardStream::Output};
    StreamBuffer error{StandardStream::Error};
    std::streambuf* previous_output = nullptr;
    std::streambuf* previous_error = nullptr;
};

ConsoleStandardStreams::ConsoleStandardStreams() : state_(std::make_unique<State>()) {
    // Text still in the old buffers goes out before what the new ones write.
    std::cout.flush();
    std::cerr.flush();
    state_->previous_output = std::cout.rdbuf(&state_->output);
    state_->previous_error = std::cerr.rdbuf(&state_->error);
}

ConsoleStandardStreams::~ConsoleStandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    // The old buffers must be back before state_ is destroyed, or the streams would point at freed
    // ones.
    std::cout.rdbuf(state_->previous_output);
    std::cerr.rdbuf(state_->previous_error);
}

} // namespace synctest::cli

// Standard output and error as the system shows them. A Windows console takes text as UTF-16
// (WriteConsoleW), since its code page would turn every letter outside ASCII into others ("±" as
// "┬▒"); a file or a pipe there, and everything on POSIX, gets the UTF-8 bytes with "\n" as they
// are. One file per system: console_posix.cpp, console_win32.cpp.
#pragma once

#include <cstddef>
#include <memory>

namespace synctest::cli {

enum class StandardStream { Output, Error };

// Writes up to `size` bytes of UTF-8 to the stream: the number taken, or -1 with `error` set to
// an errno-style code (EINTR: try again). A character cut at the end is held for the next
// write. Thread-compatible: one writer per stream at a time.
long WriteStandardStream(StandardStream stream, const char* bytes, std::size_t size, int& error);

// Whether the stream is a terminal (on Windows: a console).
bool StandardStreamIsTerminal(StandardStream stream);

// While it lives, standard error's terminal erases the rest of a line on "\x1b[K": a POSIX
// terminal always does; a Windows console once its virtual-terminal processing is switched on,
// which is switched off again at the end. Where it cannot be, Available() is false and a line is
// rewritten with blanks instead.
class LineErasure {
public:
    LineErasure();
    ~LineErasure();
    LineErasure(const LineErasure&) = delete;
    LineErasure& operator=(const LineErasure&) = delete;
    bool Available() const;
    // Whether a console's mode was switched for it (and goes back at the end): what was written
    // meanwhile is best out before then.
    bool Switched() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// While it lives, std::cout and std::cerr write through WriteStandardStream (on POSIX it leaves
// them as they are), whole writes at a time, so threads that each write a line at once do not
// mix their text.
class ConsoleStandardStreams {
public:
    ConsoleStandardStreams();
    ~ConsoleStandardStreams();
    ConsoleStandardStreams(const ConsoleStandardStreams&) = delete;
    ConsoleStandardStreams& operator=(const ConsoleStandardStreams&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace synctest::cli

// The Windows side of synctest/console.h, apart from the system: what it asks of the console
// goes through ConsoleCalls, which the tests replace with a recorder.
#pragma once

#include <cstddef>
#include <string>

#include "synctest/console.h"

namespace synctest::cli {

// Virtual-terminal processing, as SetConsoleMode takes it.
inline constexpr unsigned long VirtualTerminalProcessing = 0x0004;

class ConsoleCalls {
public:
    virtual ~ConsoleCalls() = default;
    // GetConsoleMode: false when the stream is no console (a file, a pipe, NUL).
    virtual bool Mode(StandardStream stream, unsigned long& mode) = 0;
    virtual bool SetMode(StandardStream stream, unsigned long mode) = 0;
    // WriteConsoleW: false on failure; `written` the UTF-16 units taken.
    virtual bool WriteWide(StandardStream stream, const wchar_t* text, unsigned long count,
                           unsigned long& written) = 0;
    // The C runtime's _write: bytes written, or -1 with `error` set.
    virtual long WriteBytes(StandardStream stream, const char* bytes, std::size_t size,
                            int& error) = 0;
};

// The system's own.
ConsoleCalls& SystemConsole();

// One stream's writer: to a console, UTF-8 converted to UTF-16 (bytes that are no UTF-8 become
// U+FFFD) in pieces of at most MaxPiece units, a surrogate pair never parted; to anything else
// the bytes.
class ConsoleWriter {
public:
    static constexpr std::size_t MaxPiece = 8192;

    ConsoleWriter(StandardStream stream, ConsoleCalls& calls);
    long Write(const char* bytes, std::size_t size, int& error);
    bool Console() const { return console_; }

private:
    StandardStream stream_;
    ConsoleCalls& calls_;
    bool console_;
    std::string held_; // the start of a character cut by the last write
};

// Switches virtual-terminal processing on for the stream's console, and back to the mode it
// found at the end; On() is false for no console or one that refuses.
class VirtualTerminal {
public:
    VirtualTerminal(StandardStream stream, ConsoleCalls& calls);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;
    bool On() const { return on_; }
    // On, and off when it was found.
    bool Switched() const { return on_ && (found_ & VirtualTerminalProcessing) == 0; }

private:
    StandardStream stream_;
    ConsoleCalls& calls_;
    unsigned long found_ = 0;
    bool on_ = false;
};

} // namespace synctest::cli

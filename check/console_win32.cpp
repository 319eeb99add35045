#include "console.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "synctest/console.h"

namespace check {

void PrepareStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// A console, not NUL (which _isatty takes for a terminal too).
bool StandardErrorIsTerminal() {
    return synctest::cli::StandardStreamIsTerminal(synctest::cli::StandardStream::Error);
}

// To a console as UTF-16, else the bytes (synctest/console.h).
long WriteStandardOutput(const char* bytes, std::size_t size, int& error) {
    return synctest::cli::WriteStandardStream(synctest::cli::StandardStream::Output, bytes, size,
                                              error);
}

long WriteStandardError(const char* bytes, std::size_t size, int& error) {
    return synctest::cli::WriteStandardStream(synctest::cli::StandardStream::Error, bytes, size,
                                              error);
}

} // namespace check

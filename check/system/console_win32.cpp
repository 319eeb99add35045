/*
 * Prepares and inspects the standard streams through the C runtime and the Win32 handles, and
 * leaves terminal detection and writing to the shared synctest console functions.
 */
#include "system/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "synctest/console.h"

namespace check {

// Binary mode affects only what passes through the C runtime afterwards, hence the call before any
// output.
void PrepareStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// A console, not NUL (which _isatty takes for a terminal too).
bool StandardErrorIsTerminal() {
    return synctest::cli::StandardStreamIsTerminal(synctest::cli::StandardStream::Error);
}

namespace {

// GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE on failure;
// neither counts as a file. Pipes and consoles have other file types.
bool IsFile(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_DISK;
}

} // namespace

bool StandardOutputIsFile() {
    return IsFile(STD_OUTPUT_HANDLE);
}

bool StandardErrorIsFile() {
    return IsFile(STD_ERROR_HANDLE);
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

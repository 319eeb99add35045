// The program's console: standard output as raw bytes (no "\r" added before "\n" on Windows,
// where a reader on another system takes the lines), and whether standard error is a terminal.
#pragma once

#include <cstddef>

namespace check {

// Before anything is written.
void PrepareStandardStreams();

bool StandardErrorIsTerminal();

// Whether standard output or error is a file on disk, which takes every write without a reader.
bool StandardOutputIsFile();
bool StandardErrorIsFile();

// Writes up to `size` bytes to standard output, past the C and C++ buffers: the number written,
// or -1 with `error` set to the system's errno-style code (EINTR: try again).
long WriteStandardOutput(const char* bytes, std::size_t size, int& error);
// The same for standard error.
long WriteStandardError(const char* bytes, std::size_t size, int& error);

} // namespace check

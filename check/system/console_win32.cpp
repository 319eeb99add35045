#include "system/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace check {

void PrepareStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

namespace {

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

namespace {

long WriteStream(std::FILE* stream, const char* bytes, std::size_t size, int& error) {
    const auto count = static_cast<unsigned>(size > INT_MAX ? INT_MAX : size);
    const int n = _write(_fileno(stream), bytes, count);
    error = n < 0 ? errno : 0;
    return n;
}

} // namespace

long WriteStandardOutput(const char* bytes, std::size_t size, int& error) {
    return WriteStream(stdout, bytes, size, error);
}

long WriteStandardError(const char* bytes, std::size_t size, int& error) {
    return WriteStream(stderr, bytes, size, error);
}

} // namespace check

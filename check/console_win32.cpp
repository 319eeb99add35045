/*
 * Does the console work through the C runtime's descriptors, switching both output streams to
 * binary mode first.
 */
#include "console.h"

#include <fcntl.h>
#include <io.h>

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

long WriteStandardOutput(const char* bytes, std::size_t size, int& error) {
    // _write returns an int, so a larger request is cut to INT_MAX and the caller sends the rest
    // in further calls.
    const auto count = static_cast<unsigned>(size > INT_MAX ? INT_MAX : size);
    const int n = _write(_fileno(stdout), bytes, count);
    error = n < 0 ? errno : 0;
    return n;
}

} // namespace check

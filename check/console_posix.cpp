/*
 * Goes straight to the POSIX descriptors; the streams need no preparation here because POSIX does
 * not translate line ends.
 */
#include "console.h"

#include <unistd.h>

#include <cerrno>

namespace check {

void PrepareStandardStreams() {}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

long WriteStandardOutput(const char* bytes, std::size_t size, int& error) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes, size);
    // Read right after the write, before another call can change errno.
    error = n < 0 ? errno : 0;
    return static_cast<long>(n);
}

} // namespace check

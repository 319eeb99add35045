/*
 * Answers the console questions from the standard descriptors and writes to them with plain system
 * calls, bypassing stdio and iostream buffers.
 */
#include "system/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace check {

// POSIX streams have no text mode to switch off.
void PrepareStandardStreams() {}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

namespace {

bool IsFile(int fd) {
    struct stat about {};
    return ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode);
}

} // namespace

bool StandardOutputIsFile() {
    return IsFile(STDOUT_FILENO);
}

bool StandardErrorIsFile() {
    return IsFile(STDERR_FILENO);
}

namespace {

// One call may write fewer bytes than asked, so the caller has to go on from the returned count.
// errno is read at once, and only after a failure.
long WriteDescriptor(int fd, const char* bytes, std::size_t size, int& error) {
    const ssize_t n = ::write(fd, bytes, size);
    error = n < 0 ? errno : 0;
    return static_cast<long>(n);
}

} // namespace

long WriteStandardOutput(const char* bytes, std::size_t size, int& error) {
    return WriteDescriptor(STDOUT_FILENO, bytes, size, error);
}

long WriteStandardError(const char* bytes, std::size_t size, int& error) {
    return WriteDescriptor(STDERR_FILENO, bytes, size, error);
}

} // namespace check

/*
 * Writes to the standard streams straight through their POSIX descriptors, with one system call
 * per request and no retry. Line erasure is reported as available without any mode switch, and
 * replacing the standard streams takes no work here.
 */
#include <unistd.h>

#include <cerrno>

#include "synctest/console.h"

namespace synctest::cli {

namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

long WriteStandardStream(StandardStream stream, const char* bytes, std::size_t size, int& error) {
    const ssize_t n = ::write(Descriptor(stream), bytes, size);
    // errno means something after a failed call alone, so a short write still reports 0.
    error = n < 0 ? errno : 0;
    return static_cast<long>(n);
}

bool StandardStreamIsTerminal(StandardStream stream) {
    return isatty(Descriptor(stream)) == 1;
}

struct LineErasure::State {};
LineErasure::LineErasure() = default;
LineErasure::~LineErasure() = default;
bool LineErasure::Available() const {
    return true;
}
bool LineErasure::Switched() const {
    return false;
}

struct ConsoleStandardStreams::State {};
ConsoleStandardStreams::ConsoleStandardStreams() = default;
ConsoleStandardStreams::~ConsoleStandardStreams() = default;

} // namespace synctest::cli

#include "synctest/standarddescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace synctest::cli {

namespace {

// Opens /dev/null on `fd` when it is closed; true when it was.
bool Claim(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
        return false;
    }
    // The lowest free number: `fd` itself, since the ones below it are claimed already.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
    return true;
}

} // namespace

ClosedDescriptors ClaimStandardDescriptors() {
    ClosedDescriptors closed;
    closed.Input = Claim(STDIN_FILENO);
    closed.Output = Claim(STDOUT_FILENO);
    closed.Error = Claim(STDERR_FILENO);
    return closed;
}

} // namespace synctest::cli

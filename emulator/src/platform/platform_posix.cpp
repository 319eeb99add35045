// The emulator on Linux and other POSIX systems.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace crateemu::platform {
namespace {

// The constructor blocks this set and wait() takes from it; a signal in one but not the other
// would be lost or end the process.
sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void binary_standard_streams() {}

std::size_t raise_socket_limit(std::size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return wanted;
    }
    const auto want = static_cast<rlim_t>(wanted);
    if (limit.rlim_cur >= want) {
        return wanted;
    }
    // Raises the soft limit alone, and no further than the hard one: soft 1024, hard 4096 and
    // 10000 wanted give 4096.
    limit.rlim_cur = std::min(want, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // The struct already holds the refused value, so the limit in force is read back for the
        // answer.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::tm utc_time(std::time_t seconds) {
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return utc;
}

std::string read_file(const std::string& utf8_path, std::string& text, std::size_t max_bytes) {
    // The stream reports no reason itself; clearing errno first keeps an older error from being
    // taken for this one.
    errno = 0;
    std::ifstream in(utf8_path, std::ios::binary);
    if (!in) {
        const int why = errno;
        return why != 0 ? std::strerror(why) : "open failed";
    }
    std::string all;
    std::error_code no_size;
    const auto size = std::filesystem::file_size(utf8_path, no_size);
    if (!no_size && size > max_bytes) {
        return too_large_text(max_bytes);
    }
    // A pipe has no size: it skips the reservation and is bounded by the check in the loop.
    if (!no_size) {
        all.reserve(static_cast<std::size_t>(size));
    }
    std::array<char, 65536> chunk;
    errno = 0;
    // The last, short chunk sets the stream's fail state but still counts bytes, so the loop goes
    // by gcount and not by the stream.
    while (in.read(chunk.data(), chunk.size()), in.gcount() > 0) {
        all.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (all.size() > max_bytes) { // a pipe or a growing file
            return too_large_text(max_bytes);
        }
    }
    // An empty file leaves errno at 0 and succeeds with empty text; a read that fails before the
    // first byte is reported.
    if (errno != 0 && (in.bad() || all.empty())) {
        return std::strerror(errno);
    }
    // Assigned at the very end, so a failure leaves the caller's text as it was.
    text = std::move(all);
    return {};
}

long send_some(std::intptr_t socket, const std::byte* bytes, std::size_t size, std::string& error) {
    for (;;) {
        const ssize_t n =
            ::send(static_cast<int>(socket), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        // May be fewer than `size`; the rest is for the caller to send again.
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            // A signal came before any byte was taken, so the same send is simply repeated.
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return kWouldBlock;
        }
        error = std::strerror(errno);
        return kFailed;
    }
}

bool peer_gone(std::intptr_t socket) {
    char byte = 0;
    // Peeking leaves the byte in the queue for the real reader. A result of 0 is the peer's
    // orderly close.
    const auto n = ::recv(static_cast<int>(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
        return true;
    }
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

const char* stop_request_names() {
    return "SIGINT or SIGTERM";
}

// The signals are blocked in every thread (threads inherit the mask) and taken by sigwait, never
// by a handler on some other thread. A peer gone away is an error of the write, not SIGPIPE.
StopRequests::StopRequests() {
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

StopRequests::~StopRequests() = default;

std::string StopRequests::wait() {
    const sigset_t signals = stop_signals();
    int received = 0;
    sigwait(&signals, &received);
    return received == SIGINT ? "SIGINT" : "SIGTERM";
}

// Nothing here waits for the end of serving, unlike the console handler on Windows.
void StopRequests::done() {}

std::string program_folder() {
    // Where the system has no such link the error gives an empty folder name.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

} // namespace crateemu::platform

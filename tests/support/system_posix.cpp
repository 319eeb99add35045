// The test harness's system part on Linux: posix_spawn, pipes read through poll, signals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "child_process.h"
#include "closed_port.h"
#include "set_environment.h"
#include "socket_wait.h"
#include "system_texts.h"

// Runs a test's child program through posix_spawn and offers the small POSIX helpers that the
// tests share. The constructor leaves the parent holding the read ends of two pipes, and Pump
// moves what arrives there into the text buffers that ReadLine and Wait work from. A descriptor of
// -1 marks a finished pipe and a pid of -1 a child already reaped, so later calls and the
// destructor skip them. Reap belongs after both pipes have ended, since a child blocked on a full
// pipe would never exit.
extern char** environ;

namespace testsupport {

const char* const kStopRequestName = "SIGTERM";
std::string NoSuchPathText() {
    return std::strerror(ENOENT);
}

std::string FolderReadText() {
    return std::strerror(EISDIR);
}

struct Child::System {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Child::Child(std::vector<std::string> args) : system_(std::make_unique<System>()) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&system_->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the write ends must go, or its reads would never see end of stream
    // and Wait would run to its timeout.
    close(out[1]);
    close(err[1]);
    system_->out = out[0];
    system_->err = err[0];
    if (rc != 0) {
        system_->pid = -1;
        close(system_->out);
        close(system_->err);
        throw std::runtime_error("spawn failed: " + args[0]);
    }
}

Child::~Child() {
    if (system_->pid > 0) {
        kill(system_->pid, SIGKILL);
        waitpid(system_->pid, nullptr, 0);
    }
    if (system_->out >= 0) {
        close(system_->out);
    }
    if (system_->err >= 0) {
        close(system_->err);
    }
}

long long Child::Id() const {
    return system_->pid;
}

void Child::Stop() {
    Signal(SIGTERM);
}

void Child::Signal(int sig) {
    // After Reap the pid is -1, and kill with -1 would signal every process the user may signal.
    if (system_->pid > 0) {
        kill(system_->pid, sig);
    }
}

void Child::Suspend() {
    Signal(SIGSTOP);
}

void Child::Resume() {
    Signal(SIGCONT);
}

bool Child::OutputEnded() const {
    return system_->out < 0 && system_->err < 0;
}

// One poll covers whichever pipes are still open, followed by at most one read from each. Reaching
// the end of a pipe also returns true, so callers loop and check again.
bool Child::Pump(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (system_->out >= 0) {
        fds[n++] = {system_->out, POLLIN, 0};
    }
    if (system_->err >= 0) {
        fds[n++] = {system_->err, POLLIN, 0};
    }
    if (n == 0 || poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // A writer that has closed may raise POLLHUP without POLLIN; the read then returns 0 and
        // the pipe is retired below.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        // Matched by descriptor, not index: once standard output has ended, standard error sits in
        // slot 0.
        int& fd = fds[i].fd == system_->out ? system_->out : system_->err;
        std::string& text = fds[i].fd == system_->out ? out_text_ : err_text_;
        if (got <= 0) {
            close(fd);
            fd = -1;
        } else {
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return true;
}

int Child::Reap() {
    int status = 0;
    rusage usage{};
    // wait4 also hands back the resource usage; Linux gives ru_maxrss in KiB already.
    wait4(system_->pid, &status, 0, &usage);
    system_->pid = -1;
    peak_kib_ = static_cast<std::size_t>(usage.ru_maxrss);
    if (WIFSIGNALED(status)) {
        // A child killed by SIGKILL (9) gives 137, as a shell reports it.
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

std::uint16_t ClosedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool SetEnvironment(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool SocketReadable(std::intptr_t socket, int ms) {
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

} // namespace testsupport

// A program run as a child process with its standard output and error on pipes: read as it goes,
// signalled, waited for; killed if a test leaves early.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class Child {
public:
    explicit Child(std::vector<std::string> args) {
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
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("spawn failed: " + args[0]);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of standard output (without its newline); nullopt-like empty flag when the
    // output ended or `timeout` passed first.
    bool ReadLine(std::string& line, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto newline = out_text_.find('\n', out_used_);
            if (newline != std::string::npos) {
                line = out_text_.substr(out_used_, newline - out_used_);
                out_used_ = newline + 1;
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Pump(static_cast<int>(left.count()))) {
                return false;
            }
        }
    }

    void Signal(int sig) { kill(pid_, sig); }

    // Reads both pipes to their end and returns the exit status (-1 on a timeout, after which
    // the child is killed; 128 + n for a signal n).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return Finish(timeout, nullptr);
    }
    // The same, and what the child used (its peak resident size, say) in `usage`.
    int Wait(std::chrono::milliseconds timeout, rusage& usage) { return Finish(timeout, &usage); }

    std::string Stdout() const { return out_text_; }
    std::string Stderr() const { return err_text_; }

private:
    int Finish(std::chrono::milliseconds timeout, rusage* usage) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out_ >= 0 || err_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return -1;
            }
            Pump(static_cast<int>(left.count()));
        }
        int status = 0;
        wait4(pid_, &status, 0, usage);
        pid_ = -1;
        if (WIFSIGNALED(status)) {
            return 128 + WTERMSIG(status);
        }
        return WEXITSTATUS(status);
    }

    // One poll over the open pipes; false when both are closed or nothing came in time.
    bool Pump(int timeoutMs) {
        pollfd fds[2];
        int n = 0;
        if (out_ >= 0) {
            fds[n++] = {out_, POLLIN, 0};
        }
        if (err_ >= 0) {
            fds[n++] = {err_, POLLIN, 0};
        }
        if (n == 0 || poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) {
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            int& fd = fds[i].fd == out_ ? out_ : err_;
            std::string& text = fds[i].fd == out_ ? out_text_ : err_text_;
            if (got <= 0) {
                close(fd);
                fd = -1;
            } else {
                text.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
    std::size_t out_used_ = 0;
};

} // namespace testsupport

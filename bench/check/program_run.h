// A program of the check's benchmarks run to its end with its standard output in a file, its
// CPU time and peak memory taken from the kernel's account when it has ended.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// A program run to its end with its standard output in a file, so that nothing it prints can
// block it, and its CPU time taken from the kernel's account when it has ended.
class Run {
    using Clock = std::chrono::steady_clock;

public:
    // With `keepErrors`, standard error goes to a file of its own too (Errors()).
    explicit Run(const std::vector<std::string>& argv, bool keepErrors = false) {
        out_path_ = TempFile();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path_.c_str(),
                                         O_WRONLY | O_TRUNC, 0);
        if (keepErrors) {
            err_path_ = TempFile();
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path_.c_str(),
                                             O_WRONLY | O_TRUNC, 0);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        started_ = Clock::now();
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            Wait();
        }
        ::unlink(out_path_.c_str());
        if (!err_path_.empty()) {
            ::unlink(err_path_.c_str());
        }
    }

    pid_t Pid() const { return pid_; }

    // The first line of its output that starts with `prefix`, the rest of it; none by `limit`
    // or after the program ended.
    std::optional<std::string> WaitForLine(const std::string& prefix, Clock::duration limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until && status_ < 0) {
            std::ifstream in(out_path_);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind(prefix, 0) == 0) {
                    return line.substr(prefix.size());
                }
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                pid_ = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    void Terminate() const {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
        }
    }

    // Waits for the end; the CPU seconds of all its threads, user and system.
    double Wait() {
        if (pid_ > 0) {
            int status = 0;
            rusage usage{};
            if (::wait4(pid_, &status, 0, &usage) == pid_) {
                status_ = status;
                cpu_s_ = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
                peak_kib_ = usage.ru_maxrss;
                ended_s_ = std::chrono::duration<double>(Clock::now() - started_).count();
                ended_at_ = std::chrono::system_clock::now();
            }
            pid_ = -1;
        }
        return cpu_s_;
    }
    // After Wait: the peak resident memory in KiB, and the seconds from the start to the end.
    long PeakKiB() const { return peak_kib_; }
    double EndedAfterS() const { return ended_s_; }
    // After Wait: when it ended, on the system's clock.
    std::chrono::system_clock::time_point EndedAt() const { return ended_at_; }
    double Elapsed() const {
        return std::chrono::duration<double>(Clock::now() - started_).count();
    }
    bool ExitedWith(int code) const {
        return status_ >= 0 && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
    }
    bool ExitedZero() const { return ExitedWith(0); }
    std::string Output() const { return Read(out_path_); }
    std::string Errors() const { return Read(err_path_); }

private:
    static std::string TempFile() {
        char name[] = "/tmp/check-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        ::close(fd);
        return name;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static double Seconds(const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    }
    pid_t pid_ = -1;
    int status_ = -1;
    double cpu_s_ = 0;
    long peak_kib_ = 0;
    double ended_s_ = 0;
    std::chrono::system_clock::time_point ended_at_;
    Clock::time_point started_;
    std::string out_path_;
    std::string err_path_;
};

} // namespace bench

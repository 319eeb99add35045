// The emulator as a separate process, so that its CPU time is measured apart from the worker's.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

class ChildProcess {
public:
    // Starts `argv[0]` with its standard output on a pipe.
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        if (rc != 0) {
            ::close(pipe_fds[0]);
            throw std::runtime_error("cannot start " + argv[0]);
        }
        out_ = ::fdopen(pipe_fds[0], "r");
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_ != nullptr) {
            std::fclose(out_);
        }
    }

    // One line of the child's standard output, without the newline; empty at its end.
    std::string ReadLine() {
        std::string line;
        int c = 0;
        while (out_ != nullptr && (c = std::fgetc(out_)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        return line;
    }

    // CPU time of all the child's threads so far, in seconds (CpuSecondsOf below).
    double CpuSeconds() const;

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;
};

// CPU time of all the threads process `pid` has now, in seconds: the scheduler's nanosecond
// account where the kernel keeps one, else user + system time in clock ticks.
inline double CpuSecondsOf(pid_t pid) {
    double total = 0;
    bool have_schedstat = false;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (in >> ns) {
                total += ns * 1e-9;
                have_schedstat = true;
            }
        }
        ::closedir(dir);
    }
    if (have_schedstat) {
        return total;
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stod(field);
        } else if (i == 15) {
            stime = std::stod(field);
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

inline double ChildProcess::CpuSeconds() const {
    return CpuSecondsOf(pid_);
}

// The port of an emulator started with --listen HOST:0, from its ready line.
inline std::uint16_t ListeningPort(ChildProcess& emulator) {
    const std::string line = emulator.ReadLine(); // "listening on 127.0.0.1:PORT"
    const auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
        throw std::runtime_error("no ready line from the emulator: '" + line + "'");
    }
    return static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

} // namespace bench

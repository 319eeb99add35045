// What the benchmarks measure of the programs they start as child processes (the tests' own,
// testsupport::Child): the CPU time of all their threads, and the emulator's port. Linux only: the
// kernel's accounts under /proc.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "child_process.h"

namespace bench {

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

inline double CpuSeconds(const testsupport::Child& child) {
    return CpuSecondsOf(static_cast<pid_t>(child.Id()));
}

// The port of an emulator started with --listen HOST:0, from its ready line.
inline std::uint16_t ListeningPort(testsupport::Child& emulator) {
    std::string line; // "listening on 127.0.0.1:PORT"
    emulator.ReadLine(line, std::chrono::seconds(30));
    const auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
        throw std::runtime_error("no ready line from the emulator: '" + line + "'");
    }
    return static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

} // namespace bench

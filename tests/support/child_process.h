// A program run as a child process with its standard output and error on pipes: read as it goes,
// asked to stop, waited for; killed if a test leaves early. One file per system does the
// system's part (system_posix.cpp, system_win32.cpp).
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// What the emulator's log names as the request Child::Stop makes.
extern const char* const kStopRequestName;

class Child {
public:
    // args[0] is the program's path; arguments in UTF-8.
    explicit Child(std::vector<std::string> args);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of standard output (without its newline); false when the output ended or
    // `timeout` passed first.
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

    // The clean stop: SIGTERM; on Windows, which has no signals, the program's named stop
    // event (SIGINT and SIGTERM given to Signal do the same there).
    void Stop();
    void Signal(int sig);
    // Freezes the whole process, every thread of it, as a hung host does, and lets it go on.
    // SIGSTOP and SIGCONT on POSIX; on Windows each thread is suspended and resumed.
    void Suspend();
    void Resume();

    // Reads both pipes to their end and returns the exit status (-1 on a timeout, after which
    // the child is killed; 128 + n for a signal n).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!OutputEnded()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return -1;
            }
            Pump(static_cast<int>(left.count()));
        }
        return Reap();
    }

    // The system's number for the process (its pid), for what a benchmark reads of it.
    long long Id() const;

    std::string Stdout() const { return out_text_; }
    std::string Stderr() const { return err_text_; }
    // After Wait: the child's peak resident memory in KiB (0 when the system does not say).
    std::size_t PeakResidentKiB() const { return peak_kib_; }

private:
    struct System;

    // Waits up to `timeoutMs` for output and appends what came; false when both pipes are
    // closed or nothing came in time.
    bool Pump(int timeoutMs);
    bool OutputEnded() const;
    // Waits for the child's end: its exit status.
    int Reap();

    std::unique_ptr<System> system_;
    std::string out_text_;
    std::string err_text_;
    std::size_t out_used_ = 0;
    std::size_t peak_kib_ = 0;
};

} // namespace testsupport

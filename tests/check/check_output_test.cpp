// Output that its reader takes late, or never, holds neither the run nor a signal: the check
// and the watch write through a thread of their own, so the run's end and figures come from the
// run, lines that find the buffer full are dropped and counted (exit status 4), and a signal
// during the wait for the reader at the end ends the program at once. The reader is a pipe of
// 4 KiB that this test reads only when it chooses, which needs Linux (F_SETPIPE_SZ); SIGHUP ends
// a run as SIGTERM does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

#include "check_fixture.h"

extern char** environ;

namespace check_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The check with its standard output on a pipe of 4 KiB, full before it starts, that is read only
// when asked, and its standard error in a file.
class SlowReader {
public:
    explicit SlowReader(std::vector<std::string> args)
        : err_path_(UniqueTempPath("synch-check-err-", ".txt")) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        // Full before the program writes a byte: whatever its rate, its first write waits.
        fcntl(out[1], F_SETPIPE_SZ, 4096);
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, '#');
        while (write(out[1], filler.data(), filler.size()) > 0) {
            filled_ += filler.size();
        }
        fcntl(out[1], F_SETFL, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        started_ = Clock::now();
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("spawn failed: " + args[0]);
        }
    }
    ~SlowReader() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        std::remove(err_path_.c_str());
    }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    void Signal(int sig) const { kill(pid_, sig); }
    double Elapsed() const {
        return std::chrono::duration<double>(Clock::now() - started_).count();
    }

    // Reads standard output to its end (or `limit`), then waits for the exit: the status, -1
    // when the program is still running at the limit.
    int ReadToEnd(std::chrono::seconds limit = 60s) {
        read_at_ = Elapsed();
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                char buffer[65536];
                const ssize_t n = read(out_, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                out_text_.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return WaitForExit(until);
    }
    // Without reading: the status once the program has ended, -1 when it has not by `limit`.
    int WaitForExit(Clock::time_point until) {
        while (Clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ended_ = Elapsed();
                return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    // What the program wrote, without the filler.
    std::string Stdout() const { return out_text_.substr(std::min(filled_, out_text_.size())); }
    std::string Stderr() const {
        std::ifstream file(err_path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    }
    double EndedAt() const { return ended_; }
    // Seconds from the first read to the program's end.
    double EndedAfterRead() const { return ended_ - read_at_; }

private:
    std::string err_path_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string out_text_;
    Clock::time_point started_;
    std::size_t filled_ = 0;
    double read_at_ = -1;
    double ended_ = -1;
};

// The figures of a text summary: "changes   N seen, M counted (the first 5 left out), in D ..."
struct SummaryLine {
    int Counted = -1;
    std::string In;
};

SummaryLine ReadSummary(const std::string& text) {
    std::smatch m;
    SummaryLine s;
    if (std::regex_search(
            text, m,
            std::regex("changes +[0-9]+ seen, ([0-9]+) counted \\([^)]*\\), in ([^\\n]*)"))) {
        s.Counted = std::stoi(m[1]);
        s.In = m[2];
    }
    return s;
}

// Four marks a second on two modules at 3125 Hz: a block of a quarter second holds one change.
std::string Rack() {
    return "{\"crates\": [" + CrateJson("EMUTEST01", true, {2, 7}, 0.25) + "]}";
}

class LateReader : public CheckOnEmulator {
protected:
    std::vector<std::string> Csv(const std::string& slot, std::vector<std::string> more) const {
        std::vector<std::string> args =
            Command({"--slot", slot, "--sync", "SEC. UP", "--expect", "781", "--tolerance", "1",
                     "--skip", "1", "--format", "csv", "--quiet"});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

// Read 4 s after a 4 s run ended: the same run as one read at once beside it on the other
// slot, counted changes within one, its duration, no change from after it, the verdict it
// gives; once read, it ends at once.
TEST_F(LateReader, ARunReadLateIsTheRunReadAtOnce) {
    StartEmulator(Rack(), 1);
    SlowReader late(Csv("2", {"--duration", "4s"}));
    Child prompt(Csv("7", {"--duration", "4s"}));
    const int prompt_status = prompt.Wait(30s);
    const SummaryLine expected = ReadSummary(prompt.Stderr());
    ASSERT_GT(expected.Counted, 10) << prompt.Stderr();
    std::this_thread::sleep_for(4s);
    const int status = late.ReadToEnd();
    const SummaryLine got = ReadSummary(late.Stderr());
    EXPECT_EQ(status, prompt_status) << late.Stderr();
    EXPECT_LE(std::abs(got.Counted - expected.Counted), 1) << late.Stderr() << prompt.Stderr();
    EXPECT_EQ(got.In.substr(0, 3), "4 s") << late.Stderr();
    EXPECT_LT(late.EndedAfterRead(), 0.5);
    double last = 0;
    std::istringstream rows(late.Stdout());
    for (std::string row; std::getline(rows, row);) {
        if (row.rfind("t_s", 0) != 0) {
            last = std::stod(row);
        }
    }
    EXPECT_LE(last, 4.0) << "a change of the host's after the run";
}

// Interrupted while nobody reads (the server frozen at 2 s, SIGTERM at 4 s, read at 8 s): the
// run ended at the signal, and its data rule saw the silence.
TEST_F(LateReader, ASignalWhileNobodyReadsEndsTheRunThere) {
    StartEmulator(Rack(), 1, {"--control", "127.0.0.1:0"});
    SlowReader check(Csv("2", {"--duration", "10m"}));
    WaitForWords(2 * 3125);
    emulator_->Suspend();
    std::this_thread::sleep_for(2s);
    check.Signal(SIGTERM);
    const double signalled = check.Elapsed();
    std::this_thread::sleep_for(4s);
    const int status = check.ReadToEnd();
    emulator_->Resume();
    const std::string err = check.Stderr();
    EXPECT_EQ(status, 1) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("interrupted after ([0-9.]+) s"))) << err;
    EXPECT_NEAR(std::stod(m[1]), signalled, 0.5) << err;
    EXPECT_NE(err.find("verdict   fail: no data from "), std::string::npos) << err;
}

// Never read: the run ends at its duration, its modules are stopped and closed, and the signal
// that comes while the program waits for the reader ends it at once with status 4, whichever
// signal it is.
TEST_F(LateReader, ASignalWhileWaitingForAReaderEndsTheProgramAtOnce) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        StartEmulator(Rack(), 1);
        SlowReader check(Csv("2", {"--duration", "3s"}));
        std::this_thread::sleep_for(5s);
        std::string line;
        emulator_->ReadLine(line, 100ms); // takes in the log so far
        EXPECT_NE(emulator_->Stderr().find("stop on EMUTEST01 slot 2"), std::string::npos)
            << "the module is stopped before the wait\n"
            << emulator_->Stderr();
        check.Signal(sig);
        const double signalled = check.Elapsed();
        EXPECT_EQ(check.WaitForExit(Clock::now() + 10s), 4) << check.Stderr();
        EXPECT_LT(check.EndedAt() - signalled, 0.5);
        StopEmulator();
    }
}

// More lines than the buffer holds, nobody reading during the run (two modules at a thousand
// marks a second): the newest are dropped and counted, the summary says so, status 4.
TEST_F(LateReader, LinesThatFindTheBufferFullAreDroppedAndCounted) {
    StartEmulator("{\"crates\": [" + CrateJson("EMUTEST01", true, {2, 7}, 0.001) + "]}", 1);
    std::vector<std::string> args = Command(
        {"--all-slots", "--sync", "SEC. UP", "--format", "csv", "--quiet", "--duration", "8s"});
    SlowReader check(args);
    std::this_thread::sleep_for(10s);
    const int status = check.ReadToEnd();
    const std::string err = check.Stderr();
    EXPECT_EQ(status, 4) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        err, m,
        std::regex("output +([0-9]+) lines not written during the run: their reader did "
                   "not keep up")))
        << err;
    const int lost = std::stoi(m[1]);
    EXPECT_GT(lost, 1000);
    EXPECT_NE(err.find("ltr11-synch-check: " + std::string(m[1]) +
                       " lines of output not written: their reader did not keep up"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(", in 8 s"), std::string::npos) << err;
    EXPECT_NE(err.find("crate verdict: "), std::string::npos) << err;
    // What was written is whole lines, the earliest ones, in order.
    EXPECT_EQ(check.Stdout().back(), '\n');
    EXPECT_EQ(check.Stdout().rfind("slot,t_s,start,sec,words,counted\n", 0), 0u);
}

// The watch: its event lines (every change, as JSON lines) never hold --duration, those that
// did not fit are counted in the summaries, status 4.
TEST_F(LateReader, AWatchReadLateKeepsItsDurationAndCountsWhatItDropped) {
    StartEmulator("{\"crates\": [" + CrateJson("EMUTEST01", true, {2}, 0.001) + "]}", 1);
    SlowReader watch(Command({"--watch", "--crate", "EMUTEST01", "--slot", "2", "--sync", "SEC. UP",
                              "--every-change", "--format", "jsonl", "--duration", "3s"}));
    std::this_thread::sleep_for(6s);
    const int status = watch.ReadToEnd();
    EXPECT_EQ(status, 4) << watch.Stderr();
    const std::string& out = watch.Stdout();
    const auto summary_at = out.rfind("{\"time\"");
    ASSERT_NE(summary_at, std::string::npos) << watch.Stderr();
    const nlohmann::json summary = nlohmann::json::parse(out.substr(summary_at));
    EXPECT_EQ(summary.at("event"), "summary") << summary;
    EXPECT_GT(summary.at("lines_lost").get<int>(), 100) << summary;
    // The modules' receiving ended at 3 s, not when the reader came.
    EXPECT_LT(summary.at("words").get<double>(), 3.5 * 3125) << summary;
    EXPECT_GT(summary.at("words").get<double>(), 2.5 * 3125) << summary;
}

// A plot on a file system that is full (a tmpfs of a mount namespace of the test's own): status
// 4, the system's reason, and no plot or partial file left beside the file that filled it.
TEST_F(CheckOnEmulator, APlotOnAFullFileSystemLeavesNoFile) {
    if (Child({"/usr/bin/unshare", "-rm", "true"}).Wait(10s) != 0) {
        GTEST_SKIP() << "no mount namespace of the test's own here";
    }
    StartEmulator("{\"crates\": [" + CrateJson("EMUTEST01", true, {2}, 0.25) + "]}", 10);
    const std::string dir = UniqueTempPath("synch-check-full-", "");
    std::filesystem::create_directories(dir);
    const std::string script =
        "mount -t tmpfs -o size=128k tmpfs \"$1\" || exit 77\n"
        "head -c 1M /dev/zero > \"$1/fill\" 2>/dev/null\n"
        "\"$2\" --server \"$3\" --slot 2 --sync 'SEC. UP' --changes 3 --skip 1 --summary-only "
        "--quiet --plot \"$1/run.svg\"\n"
        "status=$?\n"
        "echo \"files: $(ls -A \"$1\" | tr '\\n' ' ')\" >&2\n"
        "exit $status\n";
    Child check(
        {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", dir, SYNCH_CHECK_PATH, server_});
    const int status = check.Wait(60s);
    std::filesystem::remove_all(dir);
    if (status == 77) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    EXPECT_EQ(status, 4) << check.Stderr();
    EXPECT_NE(check.Stderr().find("cannot write the plot to " + dir +
                                  "/run.svg: No space left on device"),
              std::string::npos)
        << check.Stderr();
    EXPECT_NE(check.Stderr().find("files: fill \n"), std::string::npos) << check.Stderr();
}

// SIGHUP ends a fixed run and a watch as SIGTERM does: the summary, the verdict's status.
TEST_F(CheckOnEmulator, SighupEndsARunAndAWatchWithTheirSummary) {
    StartEmulator("{\"crates\": [" + CrateJson("EMUTEST01", true, {2}) + "]}", 10);
    for (const bool watching : {false, true}) {
        SCOPED_TRACE(watching ? "watch" : "fixed run");
        std::vector<std::string> args = {"--slot",     "2",   "--sync", "INT. SEC",
                                         "--duration", "10m", "--quiet"};
        if (watching) {
            args.push_back("--watch");
        }
        Child check(Command(args));
        std::this_thread::sleep_for(2s);
        check.Signal(SIGHUP);
        EXPECT_EQ(check.Wait(std::chrono::seconds(30)), 0) << check.Stderr();
        EXPECT_NE(check.Stdout().find(watching ? " changes seen, " : "verdict   pass"),
                  std::string::npos)
            << check.Stdout();
    }
}

} // namespace
} // namespace check_test

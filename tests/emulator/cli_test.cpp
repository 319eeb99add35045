// The crate-emulator executable: ready line, serving, clean stop on SIGTERM, refusals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "raw_client.h"

extern char** environ;

namespace {

// A child process with its standard output and error on pipes; killed if a test leaves early.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        args.insert(args.begin(), CRATE_EMULATOR_PATH);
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
            throw std::runtime_error("spawn failed");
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

    // One line of standard output, empty after `timeout` or at the end.
    std::string line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::string text;
        char c = 0;
        while (read_byte(out_, c, timeout) && c != '\n') {
            text += c;
        }
        return text;
    }
    std::string all_stderr() {
        std::string text;
        char c = 0;
        while (read_byte(err_, c, std::chrono::seconds(10))) {
            text += c;
        }
        return text;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Exit status, or -1 for a signal death or no exit within 10 s.
    int wait_exit() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }

private:
    static bool read_byte(int fd, char& c, std::chrono::milliseconds timeout) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        return read(fd, &c, 1) == 1;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

TEST(Executable, ServesAndStopsCleanlyOnSigterm) {
    for (int sig : {SIGTERM, SIGINT}) {
        Child emu({"--listen", "127.0.0.1:0", "--quiet"});
        const std::string ready = emu.line();
        ASSERT_EQ(ready.rfind("listening on 127.0.0.1:", 0), 0u) << ready;
        const int port = std::atoi(ready.c_str() + std::string("listening on 127.0.0.1:").size());
        ASSERT_GT(port, 0);
        {
            emutest::RawClient c(static_cast<std::uint16_t>(port));
            ASSERT_EQ(c.hello(), LTR_OK);
            ASSERT_EQ(c.open_crate("EMU000001"), LTR_OK) << "the built-in default scenario";
            EXPECT_EQ(c.request<wire::ModuleList>(wire::GetModules{}).ids[3], 4660);
            emu.signal(sig);
            EXPECT_TRUE(c.closed_by_server());
        }
        EXPECT_EQ(emu.wait_exit(), 0);
        EXPECT_EQ(emu.all_stderr(), "") << "--quiet";
    }
}

TEST(Executable, LogsClientActionsUnlessQuiet) {
    Child emu({"--listen", "127.0.0.1:0"});
    const std::string ready = emu.line();
    const int port = std::atoi(ready.c_str() + std::string("listening on 127.0.0.1:").size());
    ASSERT_GT(port, 0);
    {
        emutest::RawClient c(static_cast<std::uint16_t>(port));
        ASSERT_EQ(c.connect_ltr11("EMU000002", 3), LTR_OK);
    }
    emu.signal(SIGTERM);
    EXPECT_EQ(emu.wait_exit(), 0);
    const std::string log = emu.all_stderr();
    EXPECT_NE(log.find("opened LTR11 EMU000002 slot 3"), std::string::npos) << log;
}

TEST(Executable, BadScenarioAndBadArgumentsExitWithStatus2) {
    char path[] = "/tmp/emu-cli-test-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string bad = R"({"crates": [{"serial": "A", "slots": {"17": "LTR11"}}]})";
    ASSERT_EQ(write(fd, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
    close(fd);
    {
        Child emu({"--scenario", path, "--listen", "127.0.0.1:0"});
        EXPECT_EQ(emu.wait_exit(), 2);
        EXPECT_EQ(emu.all_stderr(), std::string("crate-emulator: scenario ") + path +
                                        ": crates[0].slots.\"17\": slot must be 1..16\n");
        EXPECT_EQ(emu.line(std::chrono::milliseconds(100)), "");
    }
    unlink(path);
    const std::vector<std::vector<std::string>> bad_args = {
        {"--listen", "127.0.0.1"},
        {"--listen", "127.0.0.1:70000"},
        {"--speed", "fast"},
        {"--speed", "-1"},
        {"--scenario"},
        {"--frobnicate"},
    };
    for (const auto& args : bad_args) {
        SCOPED_TRACE(args[0]);
        Child emu(args);
        EXPECT_EQ(emu.wait_exit(), 2);
        EXPECT_NE(emu.all_stderr().find("usage: crate-emulator"), std::string::npos);
    }
}

} // namespace

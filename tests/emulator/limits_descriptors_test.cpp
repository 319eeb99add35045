// A process out of descriptors: the acceptors back off and serve again. The descriptor limit
// and /proc are Linux's (Windows sets no such limit on sockets).
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "crateemu/server.h"
#include "limits_fixture.h"

using namespace std::chrono_literals;

namespace {

using emutest::Limits;

// Lowers the soft limit of descriptors to those open now and a few more, takes the few, and
// gives everything back when it goes.
class DescriptorsExhausted {
public:
    explicit DescriptorsExhausted(int spare) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = static_cast<rlim_t>(highest_open() + 1 + spare);
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
            taken_.push_back(fd);
        }
        exhausted_ = errno == EMFILE;
    }
    ~DescriptorsExhausted() {
        for (const int fd : taken_) {
            ::close(fd);
        }
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool exhausted() const { return exhausted_; }

private:
    static int highest_open() {
        int highest = 2;
        if (DIR* d = ::opendir("/proc/self/fd")) {
            while (const dirent* e = ::readdir(d)) {
                highest = std::max(highest, std::atoi(e->d_name));
            }
            ::closedir(d);
        }
        return highest;
    }

    rlimit saved_{};
    std::vector<int> taken_;
    bool exhausted_ = false;
};

// Out of descriptors, an accept fails again as soon as it is retried: both acceptors wait a
// little before the next try instead of spinning the server thread, say so once per 10 s
// instead of flooding the log, and serve the waiting connections once descriptors are back.
TEST_F(Limits, AcceptorsOutOfDescriptorsBackOffAndServeOnceDescriptorsAreBack) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build checks types with the undefined-behaviour checker, whose runtime
    // opens a pipe to probe memory on the server thread's every turn; with no descriptor left
    // it reports a fault of its own.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    crateemu::ServerOptions o;
    o.control = true;
    start(o);
    // Made before the descriptors run out: connecting needs none, accepting does.
    const int control_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int data_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(control_fd, 0);
    ASSERT_GE(data_fd, 0);
    std::size_t control_failures = 0;
    std::size_t data_failures = 0;
    {
        DescriptorsExhausted none(4);
        ASSERT_TRUE(none.exhausted());
        const auto to = [](std::uint16_t p) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(p);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return a;
        };
        const sockaddr_in control_at = to(server_->control_port());
        const sockaddr_in data_at = to(port());
        ASSERT_EQ(::connect(control_fd, reinterpret_cast<const sockaddr*>(&control_at),
                            sizeof control_at),
                  0);
        ASSERT_EQ(::connect(data_fd, reinterpret_cast<const sockaddr*>(&data_at), sizeof data_at),
                  0);
        std::this_thread::sleep_for(2s);
        control_failures = log_.count("control accept: out of descriptors, 1 refused in 10 s");
        data_failures =
            log_.count("accept: out of descriptors, 1 refused in 10 s") - control_failures;
    }
    // Retried about ten times a second each, but said once per 10 s with the count: the first
    // failure at once, the next line no sooner than 10 s later.
    EXPECT_EQ(control_failures, 1u) << "the accept never failed, or was logged at every retry";
    EXPECT_EQ(data_failures, 1u);
    EXPECT_EQ(log_.count("out of descriptors"), 2u);
    EXPECT_EQ(log_.count("accept failed"), 0u);

    const char request[] = "status\n";
    ASSERT_EQ(::send(control_fd, request, sizeof request - 1, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof request - 1));
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (reply.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{control_fd, POLLIN, 0};
        if (::poll(&p, 1, 100) == 1) {
            char buf[256];
            const ssize_t n = ::recv(control_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            reply.append(buf, static_cast<std::size_t>(n));
        }
    }
    EXPECT_EQ(reply.rfind("ok crates=", 0), 0u) << reply;
    EXPECT_TRUE(logged("control 127.0.0.1:"));
    ::close(control_fd);
    ::close(data_fd);
}

} // namespace

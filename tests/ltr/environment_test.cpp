// What the environment does to the client library: LTR_SERVER gives the server LTR_Init fills
// in, LTR_LOG=stderr turns the error lines on. The library reads both once, at first need, so
// each case runs in a process of its own (see CMakeLists.txt); the case comes from the test's
// name, the values from the environment ctest sets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "closed_port.h"
#include "crateemu/server.h"
#include "ltrapi.h"
#include "ltrclient.h"
#include "set_environment.h"

namespace {

// Everything written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string all;
        std::rewind(file_);
        char buffer[512];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            all.append(buffer, n);
        }
        return all;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

std::string server_text(const LtrConnection& c) {
    return std::to_string(c.ServerAddress >> 24) + "." +
           std::to_string((c.ServerAddress >> 16) & 0xFF) + "." +
           std::to_string((c.ServerAddress >> 8) & 0xFF) + "." +
           std::to_string(c.ServerAddress & 0xFF) + ":" + std::to_string(c.ServerPort);
}

TEST(Environment, UnsetServerGivesTheBuiltInDefaultSilently) {
    ASSERT_EQ(std::getenv("LTR_SERVER"), nullptr);
    StderrCapture err;
    LtrConnection c{};
    LTR_Init(&c);
    EXPECT_EQ(server_text(c), "127.0.0.1:40711");
    EXPECT_EQ(err.text(), "");
}

// The emulator's port is known only once it listens, so this case sets LTR_SERVER itself, before
// the library's first call. LTR_SERVER_HOST names the host part ("127.0.0.1", "localhost").
TEST(Environment, ServerFromTheEnvironmentIsWhereAnUnchangedCallerConnects) {
    const char* host = std::getenv("LTR_SERVER_HOST");
    ASSERT_NE(host, nullptr);
    crateemu::ServerOptions options;
    options.port = 0;
    crateemu::Server server(crateemu::default_scenario(), options);
    server.start();
    const std::string value = std::string(host) + ":" + std::to_string(server.port());
    ASSERT_TRUE(testsupport::SetEnvironment("LTR_SERVER", value));

    StderrCapture err;
    LtrConnection c{};
    LTR_Init(&c);
    EXPECT_EQ(server_text(c), "127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(LTR_Open(&c), LTR_OK);
    char serials[LTR_CRATES_MAX][LTR_CRATE_SERIAL_SIZE] = {};
    ASSERT_EQ(LTR_GetCrates(&c, serials), LTR_OK);
    EXPECT_STREQ(serials[0], "EMU000001");
    EXPECT_STREQ(serials[1], "EMU000002");
    EXPECT_EQ(LTR_Close(&c), LTR_OK);
    EXPECT_EQ(err.text(), "");
}

// LTR_SERVER holds a value that is no HOST:PORT: one line says so, the default stays, and a
// later failure logs nothing (LTR_LOG is unset).
TEST(Environment, InvalidServerIsReportedAndTheDefaultStays) {
    const char* value = std::getenv("LTR_SERVER");
    ASSERT_NE(value, nullptr);
    StderrCapture err;
    LtrConnection c{};
    LTR_Init(&c);
    EXPECT_EQ(server_text(c), "127.0.0.1:40711");
    EXPECT_EQ(err.text(), std::string("ltr: LTR_SERVER=\"") + value +
                              "\" is not HOST:PORT (an IPv4 host and a port 1..65535); using "
                              "127.0.0.1:40711\n");
}

TEST(Environment, FailuresWriteNothingByDefault) {
    ASSERT_EQ(std::getenv("LTR_LOG"), nullptr);
    StderrCapture err;
    LtrConnection c{};
    LTR_Init(&c);
    c.ServerPort = testsupport::ClosedLoopbackPort();
    EXPECT_EQ(LTR_Open(&c), LTR_ERROR_CONNECT);
    EXPECT_EQ(err.text(), "");
}

TEST(Environment, LogToStderrWritesOneLinePerFailure) {
    ASSERT_STREQ(std::getenv("LTR_LOG"), "stderr");
    StderrCapture err;
    LtrConnection c{};
    LTR_Init(&c);
    c.ServerPort = testsupport::ClosedLoopbackPort();
    EXPECT_EQ(LTR_Open(&c), LTR_ERROR_CONNECT);
    const std::string text = err.text();
    EXPECT_EQ(text.rfind("ltr: LTR_Open 127.0.0.1:" + std::to_string(c.ServerPort) + ": ", 0), 0u)
        << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;

    // A sink takes the lines instead of standard error.
    static std::string sunk;
    LtrClientSetLogSink([](const char* line) { sunk += line; });
    StderrCapture err2;
    EXPECT_EQ(LTR_Open(&c), LTR_ERROR_CONNECT);
    EXPECT_EQ(err2.text(), "");
    EXPECT_EQ(sunk.rfind("ltr: LTR_Open", 0), 0u) << sunk;
    LtrClientSetLogSink(nullptr);
}

} // namespace

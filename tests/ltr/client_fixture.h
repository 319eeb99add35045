// Common set-up of the client tests: generous request timeouts (sanitizer builds are slow; tests
// about timeouts set short ones themselves), and error lines collected instead of printed, so
// tests can check that failures are logged.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ltr021api.h"
#include "ltr11api.h"
#include "ltrapi.h"
#include "ltrclient.h"
#include "script_server.h"

namespace testsrv {

inline std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}
inline std::vector<std::string>& log_lines() {
    static std::vector<std::string> lines;
    return lines;
}

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        LtrClientSetTimeouts(1500, 5000);
        LtrClientSetLogSink([](const char* line) {
            std::lock_guard lock(log_mutex());
            log_lines().emplace_back(line);
        });
    }
    void TearDown() override { LtrClientSetLogSink(nullptr); }

    static std::string logged() {
        std::lock_guard lock(log_mutex());
        std::string all;
        for (const auto& l : log_lines()) {
            all += l + "\n";
        }
        return all;
    }

    static LtrConnection crate_record(std::uint16_t port, const char* serial = "") {
        LtrConnection c{};
        LTR_Init(&c);
        c.ServerPort = port;
        std::strncpy(c.CrateSerial, serial, sizeof c.CrateSerial);
        return c;
    }
};

} // namespace testsrv

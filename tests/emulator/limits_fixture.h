// An in-process server of the default scenario whose log lines the test can look for: the
// fixture of the tests of the server's limits.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "crateemu/server.h"
#include "log_recorder.h"

namespace emutest {

class Limits : public ::testing::Test {
protected:
    void start(crateemu::ServerOptions o) {
        o.log = log_.sink();
        server_ = std::make_unique<crateemu::Server>(crateemu::default_scenario(), o);
        server_->start();
    }
    bool logged(const std::string& fragment) const { return log_.logged(fragment); }
    std::uint16_t port() const { return server_->port(); }

    LogRecorder log_;
    std::unique_ptr<crateemu::Server> server_;
};

} // namespace emutest

// The check against a crate-emulator process of the test's own scenario: the emulator listens on
// a free port, the check runs as scripts run it, and its output, exit status and the emulator's
// log are what the tests look at.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_client.h"

#include "child_process.h"

namespace check_test {

using testsupport::Child;

struct Result {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// One crate with the unit in slot 1 and LTR11s in the given slots; the external input pulses
// every `period` seconds, every `dropEvery`-th pulse missing.
inline std::string CrateJson(const std::string& serial, bool unit, const std::vector<int>& ltr11,
                             double period = 1.0, int dropEvery = 0) {
    std::string slots = unit ? "\"1\": \"LTR021\"" : "";
    for (const int s : ltr11) {
        slots += (slots.empty() ? "\"" : ", \"") + std::to_string(s) + "\": \"LTR11\"";
    }
    return "{\"serial\": \"" + serial + "\", \"slots\": {" + slots +
           "}, \"sync_input\": {\"period_s\": " + std::to_string(period) +
           ", \"duty\": 0.5, \"jitter_s\": 0.0, \"drop_every\": " + std::to_string(dropEvery) +
           "}}";
}

// A name in the system's temporary folder no other test of this run uses.
inline std::string UniqueTempPath(const std::string& stem, const std::string& extension) {
    static std::atomic<unsigned> counter{0};
    const auto tag = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                     "-" + std::to_string(counter++);
    const std::u8string path =
        (std::filesystem::temp_directory_path() / (stem + tag + extension)).u8string();
    return std::string(path.begin(), path.end());
}

class CheckOnEmulator : public ::testing::Test {
protected:
    void TearDown() override {
        StopEmulator();
        if (!scenario_path_.empty()) {
            std::remove(scenario_path_.c_str());
        }
    }

    // Starts crate-emulator on the scenario at `speed` times real time, with `more` options
    // (a control port's address is read into control_port_).
    void StartEmulator(const std::string& scenarioJson, double speed,
                       const std::vector<std::string>& more = {}) {
        scenario_path_ = UniqueTempPath("synch-check-scenario-", ".json");
        std::ofstream(scenario_path_, std::ios::binary) << scenarioJson;
        std::vector<std::string> args{CRATE_EMULATOR_PATH,  "--scenario",  scenario_path_,
                                      "--listen",           "127.0.0.1:0", "--speed",
                                      std::to_string(speed)};
        args.insert(args.end(), more.begin(), more.end());
        emulator_ = std::make_unique<Child>(args);
        std::string line;
        ASSERT_TRUE(emulator_->ReadLine(line, std::chrono::seconds(20)));
        const auto at = line.find("listening on ");
        ASSERT_NE(at, std::string::npos) << line;
        server_ = line.substr(at + 13);
        if (std::find(more.begin(), more.end(), "--control") != more.end()) {
            ASSERT_TRUE(emulator_->ReadLine(line, std::chrono::seconds(20)));
            const auto colon = line.rfind(':');
            ASSERT_EQ(line.rfind("control on ", 0), 0u) << line;
            control_port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
        }
    }

    // Ends the emulator and returns its log.
    std::string StopEmulator() {
        if (!emulator_) {
            return {};
        }
        emulator_->Signal(SIGTERM);
        emulator_->Wait(std::chrono::seconds(20));
        const std::string log = emulator_->Stderr();
        emulator_.reset();
        return log;
    }

    // Waits until the emulator (started with --control) has sent `words` data words in all, so a
    // fault comes once the check's data flows, however slowly the check started.
    void WaitForWords(std::int64_t words) {
        emutest::ControlClient control(control_port_);
        for (int i = 0; i < 600; ++i) {
            const std::string status = control.ask("status");
            std::smatch m;
            if (std::regex_search(status, m, std::regex("words=([0-9]+)")) &&
                std::stoll(m[1]) >= words) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the emulator never sent " << words << " words";
    }

    // The emulator's control port answers `command` with ok.
    void Control(const std::string& command) {
        emutest::ControlClient control(control_port_);
        const std::string reply = control.ask(command);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
    }

    std::vector<std::string> Command(std::vector<std::string> args) const {
        args.insert(args.begin(), {SYNCH_CHECK_PATH, "--server", server_});
        return args;
    }

    Result Run(const std::vector<std::string>& args) const {
        Child check(Command(args));
        Result r;
        r.Status = check.Wait(std::chrono::seconds(90));
        r.Out = check.Stdout();
        r.Err = check.Stderr();
        return r;
    }

    static nlohmann::json Json(const Result& r) {
        try {
            return nlohmann::json::parse(r.Out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\nstdout:\n" << r.Out << "\nstderr:\n" << r.Err;
            return {};
        }
    }

    std::string server_;
    std::uint16_t control_port_ = 0;
    std::unique_ptr<Child> emulator_;
    std::string scenario_path_;
};

} // namespace check_test

// The fixed run and the watch in this process against the in-process emulator, their output
// read from strings: what the child-process tests cannot reach (a fixed wall clock, a stop
// requested at a chosen moment) and the one way both open their targets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/options.h"
#include "crateemu/server.h"
#include "output/programoutput.h"
#include "run/measurement.h"
#include "targets/crateaccess.h"
#include "watch/utctime.h"
#include "watch/watch.h"

namespace {

using namespace check;

// Keeps both streams in memory so a test can read them once the run or watch has returned.
// Transient text is discarded and the error stream claims to be no terminal, so ErrText() holds
// just what was written through Err().
class StringOutput : public ProgramOutput {
public:
    std::ostream& Out() override { return out_; }
    std::ostream& Err() override { return err_; }
    void SetRunning(bool running) override { running_ = running; }
    std::size_t LinesLost() const override { return lost_; }
    void AddLost(std::size_t lines) override { lost_ += lines; }
    void Transient(std::string_view) override {}
    bool ErrorIsTerminal() const override { return false; }

    std::string OutText() const { return out_.str(); }
    std::string ErrText() const { return err_.str(); }
    bool Running() const { return running_; }

private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::size_t lost_ = 0;
    bool running_ = false;
};

// A crate with the unit in slot 1 (when `withUnit`) and LTR11 modules in slots 2 and 3.
std::string ScenarioJson(bool withUnit) {
    // The unit's entry carries its own trailing comma, so the JSON stays valid either way: the
    // slots begin with "1": "LTR021", "2": "LTR11" or directly with "2": "LTR11". The leading
    // std::string makes each + join strings rather than add pointers.
    return std::string(R"({"crates": [{"serial": "EMUTEST01", "slots": {)") +
           (withUnit ? R"("1": "LTR021", )" : "") +
           R"("2": "LTR11", "3": "LTR11"}, "sync_input": {"period_s": 0.4, "duty": 0.5,
        "jitter_s": 0.0, "drop_every": 0}}]})";
}

class InProcess : public ::testing::Test {
protected:
    // Call this before Parse(), which asks the running server for its port. Port 0 lets the system
    // pick a free one, so no fixed port has to be available on the machine.
    void StartServer(bool withUnit = true) {
        crateemu::ServerOptions options;
        options.port = 0;
        options.speed = 20.0;
        server_ = std::make_unique<crateemu::Server>(
            crateemu::parse_scenario(ScenarioJson(withUnit), "test"), options);
        server_->start();
    }
    // Puts the program name and the server's address before the test's own options. If the parse
    // fails, the failure is recorded with the parser's message and default Options are returned,
    // so an empty optional is not dereferenced.
    Options Parse(std::vector<std::string> args) {
        args.insert(args.begin(), {"ltr11-synch-check", "--server",
                                   "127.0.0.1:" + std::to_string(server_->port())});
        // The pointers refer to the strings in args, so they are collected after the insert, which
        // may move those strings. args must stay unchanged until the parse is done.
        std::vector<const char*> argv;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        std::ostringstream out;
        std::ostringstream err;
        const ParsedCommandLine parsed =
            ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_TRUE(parsed.Parsed) << err.str();
        return parsed.Parsed.value_or(Options{});
    }
    // Each call makes its own CrateServer from the parsed address. The inner call needs its
    // check:: prefix, since the bare name would find this member instead. A CrateError passes
    // through to the test.
    int Measure(const Options& options, const std::function<bool()>& stop) {
        CrateServer server(options.Server);
        return check::Measure(options, server, output_, stop);
    }

    // Empty until StartServer() runs, because each test chooses whether its crate has the unit.
    std::unique_ptr<crateemu::Server> server_;
    StringOutput output_;
};

// The stop condition for runs that end by themselves, through --changes, --duration or a refusal.
const auto Never = [] { return false; };

TEST_F(InProcess, FixedRunWritesItsDocumentToTheStreamItIsGiven) {
    StartServer();
    // Internal second marks: 3125 words a second at 64 x (74 + 1).
    const Options o = Parse({"--sync", "6", "--json", "--all-slots", "--changes", "4", "--skip",
                             "1", "--expect", "3125"});
    EXPECT_EQ(Measure(o, Never), 0) << output_.ErrText();
    EXPECT_FALSE(output_.Running());
    const auto doc = nlohmann::json::parse(output_.OutText());
    EXPECT_EQ(doc["verdict"], "pass");
    // --all-slots takes the LTR11 modules in slots 2 and 3 and leaves out the LTR021 in slot 1,
    // hence two entries.
    ASSERT_EQ(doc["modules"].size(), 2U);
    for (const auto& m : doc["modules"]) {
        EXPECT_EQ(m["counted"], 4);
        EXPECT_EQ(m["min"], 3125);
        EXPECT_EQ(m["max"], 3125);
    }
}

TEST_F(InProcess, StopRequestedDuringAFixedRunEndsItInterrupted) {
    StartServer();
    // An hour is far beyond the limit checked below, so a run that ignored the stop request would
    // fail the test.
    const Options o = Parse({"--sync", "6", "--json", "--slot", "2", "--duration", "1h"});
    const auto started = std::chrono::steady_clock::now();
    // Turns true one second after the start and stays true, however often or late the run asks.
    const auto stop = [&] {
        return std::chrono::steady_clock::now() - started > std::chrono::seconds(1);
    };
    Measure(o, stop);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    const auto doc = nlohmann::json::parse(output_.OutText());
    EXPECT_EQ(doc["interrupted"], true);
    EXPECT_NE(doc["reason"].get<std::string>().find("interrupted after"), std::string::npos);
}

// Both the fixed run and the watch open their targets one way: the same refusal of --sync on a
// crate without the unit.
TEST_F(InProcess, SyncWithoutTheUnitIsRefusedAlikeByRunAndWatch) {
    StartServer(false);
    // One text serves both halves, so a wording changed for only one of them fails here.
    const std::string refusal = "crate EMUTEST01 has no LTR021, so --sync cannot set its sync type";
    try {
        // The run reports the refusal by throwing. Reaching the next line means that --sync was
        // accepted without the unit.
        Measure(Parse({"--sync", "6", "--slot", "2", "--changes", "2"}), Never);
        ADD_FAILURE() << "the run went ahead";
    } catch (const CrateError& e) {
        EXPECT_EQ(e.what(), refusal);
    }

    // A separate output keeps the watch's lines apart from whatever the run wrote.
    StringOutput watched;
    const Options w = Parse({"--watch", "--sync", "6", "--crate", "EMUTEST01", "--slot", "2",
                             "--duration", "1s", "--format", "jsonl"});
    // Unlike the run, the watch does not let the refusal out as an exception. It returns 0 once
    // its second is over, with the text on the error stream and an "open" line in its output.
    EXPECT_EQ(Watch(w, WatchEnvironment{watched, Never}), 0);
    EXPECT_NE(watched.ErrText().find(refusal), std::string::npos) << watched.ErrText();
    EXPECT_NE(watched.OutText().find("\"kind\":\"open\""), std::string::npos) << watched.OutText();
}

TEST_F(InProcess, WatchStampsItsLinesWithTheClockItIsGivenAndEndsOnAStopRequest) {
    StartServer();
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1798128000));
    std::atomic<bool> stop{false};
    const Options o = Parse({"--watch", "--sync", "6", "--slot", "2", "--every-change", "--format",
                             "jsonl", "--report-every", "1s"});
    // Watch() blocks this thread, so the stop request has to come from another one. The flag is
    // atomic because both threads use it.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        stop.store(true);
    });
    const int status =
        Watch(o, WatchEnvironment{output_, [&] { return stop.load(); }, [&] { return fixed; }});
    // The thread refers to the local stop flag, so it must end before the flag goes out of scope.
    stopper.join();
    EXPECT_EQ(status, 0);
    std::istringstream lines(output_.OutText());
    std::string line;
    int changes = 0;
    int summaries = 0;
    while (std::getline(lines, line)) {
        // A line that is not a complete JSON document makes parse throw, so this also checks that
        // every line is whole.
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["time"], UtcTimeText(fixed)) << line;
        changes += j["event"] == "change" ? 1 : 0;
        summaries += j["event"] == "summary" ? 1 : 0;
    }
    EXPECT_GT(changes, 0) << output_.OutText();
    EXPECT_EQ(summaries, 1);
}

} // namespace

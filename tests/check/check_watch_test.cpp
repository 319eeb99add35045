// `--watch` against crate-emulator processes: faults from the control port (dropped connections,
// a restart, a stall, refused connections) are survived, counted by kind and followed by a
// reopen, and what the counters say is read from a scrape of /metrics as Prometheus reads it.
#include <algorithm>
#include <csignal>
#include <functional>
#include <map>

#include "check_fixture.h"
#include "closed_port.h"
#include "scrape.h"

namespace check_test {
namespace {

constexpr const char* Serial = "WATCH01";
constexpr const char* Seen = "ltr11_synch_mark_changes_seen_total";
constexpr const char* Counted = "ltr11_synch_mark_changes_counted_total";
constexpr const char* Reopens = "ltr11_synch_reopens_total";
constexpr int PulseWords = 625; // 0.2 s pulses at the default 3125 Hz

class WatchOnEmulator : public CheckOnEmulator {
protected:
    void SetUp() override {
        // Five marks a second, so the five left out after each open pass in a second.
        StartEmulator("{\"crates\": [" + CrateJson(Serial, true, {2, 3}, 0.2) + "]}", 1.0,
                      {"--control", "127.0.0.1:0"});
    }

    // Starts the watch with the metrics on a free port and reads that port.
    void StartWatch(std::vector<std::string> more) {
        std::vector<std::string> args{"--watch", "--crate",          Serial,       "--sync",
                                      "SEC. UP", "--metrics-listen", "127.0.0.1:0"};
        args.insert(args.end(), more.begin(), more.end());
        watch_ = std::make_unique<Child>(Command(args));
        std::string line;
        ASSERT_TRUE(watch_->ReadLine(line, std::chrono::seconds(20))) << watch_->Stderr();
        ASSERT_EQ(line.rfind("metrics on 127.0.0.1:", 0), 0u) << line;
        metrics_port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
        ASSERT_NE(metrics_port_, 0);
    }

    // One scrape in which the change counters did not move, so seen and counted belong together.
    Samples Scrape() {
        Samples last;
        for (int i = 0; i < 50; ++i) {
            const std::string reply = HttpGet(metrics_port_, "/metrics");
            const auto body = reply.find("\r\n\r\n");
            EXPECT_NE(body, std::string::npos) << reply;
            if (body == std::string::npos) {
                return {};
            }
            Samples now = ParseExposition(reply.substr(body + 4));
            const auto moved = [&](const char* name) {
                return Value(now, name) != Value(last, name);
            };
            if (i > 0 && !moved("ltr11_synch_mark_changes_seen_total") &&
                !moved("ltr11_synch_mark_changes_counted_total")) {
                return now;
            }
            last = std::move(now);
        }
        ADD_FAILURE() << "the counters never held still between two scrapes";
        return last;
    }

    // Scrapes until `ready` holds (or 40 s pass, which fails the test).
    Samples WaitFor(const std::function<bool(const Samples&)>& ready, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        Samples s;
        while (std::chrono::steady_clock::now() < deadline) {
            s = Scrape();
            if (ready(s)) {
                return s;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "never: " << what << "\nstdout:\n"
                      << watch_->Stdout() << "\nstderr:\n"
                      << watch_->Stderr();
        return s;
    }

    // Until each module (by its label) has counted at least so many changes and reopened so
    // often: after a reopen, counting again means the five left out have passed.
    Samples WaitForCounting(const std::map<std::string, double>& counted,
                            const std::map<std::string, double>& reopens) {
        std::string what;
        for (const auto& [label, n] : counted) {
            what += label + " counted " + std::to_string(n) + "; ";
        }
        for (const auto& [label, n] : reopens) {
            what += label + " reopened " + std::to_string(n) + "; ";
        }
        return WaitFor(
            [&](const Samples& s) {
                for (const auto& [label, n] : counted) {
                    if (Count(s, Counted, {label}) < n) {
                        return false;
                    }
                }
                for (const auto& [label, n] : reopens) {
                    if (Count(s, Reopens, {label}) < n) {
                        return false;
                    }
                }
                return true;
            },
            what);
    }

    // SIGTERM, as a unit stops it.
    Result StopWatch() {
        watch_->Signal(SIGTERM);
        Result r;
        r.Status = watch_->Wait(std::chrono::seconds(30));
        r.Out = watch_->Stdout();
        r.Err = watch_->Stderr();
        return r;
    }

    // Every fault kind but `kinds` stayed at 0.
    static void ExpectOnlyFaults(const Samples& s, const std::map<std::string, double>& kinds) {
        for (const char* kind : {"open", "receive", "stopped", "conversion"}) {
            const auto expected = kinds.find(kind);
            EXPECT_EQ(Count(s, "ltr11_synch_faults_total", {std::string("kind=\"") + kind + "\""}),
                      expected == kinds.end() ? 0 : expected->second)
                << kind;
        }
    }

    // After the watch's opens, each leaves its first five changes out again: counted is seen
    // less five per open.
    static void ExpectSkipsPerOpen(const Samples& s, double opens) {
        EXPECT_EQ(Count(s, "ltr11_synch_mark_changes_counted_total"),
                  Count(s, "ltr11_synch_mark_changes_seen_total") - 5 * opens);
    }

    std::unique_ptr<Child> watch_;
    std::uint16_t metrics_port_ = 0;
};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// One module's connection dropped, then the whole crate restarted (which also forgets the sync
// type): each is one receive fault and one reopen, of that module only, and --sync is applied
// again before the reopen.
TEST_F(WatchOnEmulator, SurvivesDroppedConnectionsAndARestart) {
    StartWatch({"--slot", "2", "--slot", "3"});
    const std::string slot2 = "slot=\"2\"";
    const std::string slot3 = "slot=\"3\"";
    Samples s = WaitForCounting({{slot2, 3}, {slot3, 3}}, {});
    const double counted2 = Count(s, Counted, {slot2});

    Control(std::string("drop-connections ") + Serial + " 2");
    const double counted2_at_reopen = Count(WaitForCounting({}, {{slot2, 1}}), Counted, {slot2});
    s = WaitForCounting({{slot2, std::max(counted2, counted2_at_reopen) + 1}}, {{slot2, 1}});
    EXPECT_EQ(Count(s, "ltr11_synch_faults_total", {slot2, "kind=\"receive\""}), 1);
    EXPECT_EQ(Count(s, "ltr11_synch_faults_total", {slot3}), 0);
    EXPECT_EQ(Count(s, Reopens, {slot3}), 0);
    EXPECT_EQ(Count(s, "ltr11_synch_module_up", {slot2}), 1);
    EXPECT_EQ(Count(s, Counted, {slot2}), Count(s, Seen, {slot2}) - 10);

    const double counted2_before = Count(s, Counted, {slot2});
    const double counted3_before = Count(s, Counted, {slot3});
    Control("restart");
    s = WaitForCounting({}, {{slot2, 2}, {slot3, 1}});
    s = WaitForCounting({{slot2, std::max(counted2_before, Count(s, Counted, {slot2})) + 1},
                         {slot3, std::max(counted3_before, Count(s, Counted, {slot3})) + 1}},
                        {{slot2, 2}, {slot3, 1}});
    ExpectOnlyFaults(s, {{"receive", 3}});
    EXPECT_EQ(Count(s, Counted, {slot2}), Count(s, Seen, {slot2}) - 15);
    EXPECT_EQ(Count(s, Counted, {slot3}), Count(s, Seen, {slot3}) - 10);
    EXPECT_EQ(Count(s, "ltr11_synch_mark_period_min_words", {slot3}), PulseWords);

    const Result r = StopWatch();
    EXPECT_EQ(r.Status, 0) << r.Err;
    // The restart forgot the sync type: each module set it again before it reopened.
    const std::string log = StopEmulator();
    const std::string after_restart = log.substr(std::min(log.size(), log.rfind("restart")));
    EXPECT_EQ(Occurrences(after_restart, std::string("sync type of ") + Serial + " set to 3"), 2u)
        << log;
    EXPECT_EQ(Occurrences(r.Out, " fault receive: "), 3u) << r.Out;
    EXPECT_EQ(Occurrences(r.Out, " reopened"), 3u) << r.Out;
    // One line per fault on standard error: program, UTC time, crate, slot, kind, status.
    const std::regex fault_line(
        "ltr11-synch-check: [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z " + std::string(Serial) +
        " slot [23] receive: receive failed: LTR_Recv: .*\\(status -[0-9]+\\)");
    std::size_t fault_lines = 0;
    std::istringstream err(r.Err);
    for (std::string line; std::getline(err, line);) {
        EXPECT_TRUE(std::regex_match(line, fault_line)) << line;
        ++fault_lines;
    }
    EXPECT_EQ(fault_lines, 3u) << r.Err;
}

// One fault of each kind a module's data can cause, each from a fresh emulator: counted under
// its kind, one reopen, counting again from the sixth change after it.
TEST_F(WatchOnEmulator, SurvivesAStallAndACorruptWord) {
    struct Case {
        const char* kind;
        std::string command;
        std::string logged; // the fault's line on standard error, from the slot on
    };
    const std::vector<Case> cases = {
        // Data held past the receive slices and the rule's allowance.
        {"stopped", std::string("stall ") + Serial + " 2 2.5", " slot 2 stopped: data stopped: "},
        {"conversion", std::string("corrupt ") + Serial + " 2",
         " slot 2 conversion: conversion failed: LTR11_ProcessData: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        if (watch_) {
            StopEmulator();
            SetUp();
        }
        StartWatch({"--slot", "2"});
        WaitForCounting({{"", 3}}, {});
        Control(c.command);
        // Changes from before the fault may still be counted after the command (a watch that
        // lags behind its stream meets the corrupt word late): counting again is judged from the
        // count at the reopen.
        const double at_reopen = Count(WaitForCounting({}, {{"", 1}}), Counted);
        const Samples s = WaitForCounting({{"", at_reopen + 1}}, {{"", 1}});
        EXPECT_EQ(Count(s, Reopens), 1);
        ExpectOnlyFaults(s, {{c.kind, 1}});
        ExpectSkipsPerOpen(s, 2);
        EXPECT_EQ(Count(s, "ltr11_synch_mark_period_max_words"), PulseWords);
        const Result r = StopWatch();
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(r.Err.find(c.logged), std::string::npos) << r.Err;
        EXPECT_NE(r.Out.find(std::string(" fault ") + c.kind + ": "), std::string::npos) << r.Out;
    }
}

// New connections refused while the data connections drop: the receive fault, then opens that
// fail until the server accepts again, then one reopen.
TEST_F(WatchOnEmulator, SurvivesRefusedConnections) {
    StartWatch({"--slot", "2"});
    const double before = Count(WaitForCounting({{"", 3}}, {}), Counted);
    Control("refuse 2.5");
    Control("drop-connections");
    // Opened again after 1 s (refused) and 2 s more (accepted).
    const Samples s = WaitForCounting({{"", before + 2}}, {{"", 1}});
    EXPECT_EQ(Count(s, Reopens), 1);
    ExpectOnlyFaults(s, {{"receive", 1}, {"open", 1}});
    ExpectSkipsPerOpen(s, 2);
    const Result r = StopWatch();
    EXPECT_EQ(r.Status, 0) << r.Err;
    const auto receive = r.Out.find(" fault receive: ");
    const auto open = r.Out.find(" fault open: ");
    const auto reopened = r.Out.find(" reopened");
    ASSERT_NE(receive, std::string::npos) << r.Out;
    ASSERT_NE(open, std::string::npos) << r.Out;
    EXPECT_LT(receive, open) << r.Out;
    EXPECT_LT(open, reopened) << r.Out;
    EXPECT_NE(r.Out.find("retry in 2 s"), std::string::npos) << "the backoff doubles\n" << r.Out;
}

// Missing pulses make one count of several periods: outside the band as it happens, in the
// periodic line, the counter and the histogram.
TEST_F(WatchOnEmulator, ExpectSeesDroppedPulsesOutsideTheBand) {
    StartWatch({"--slot", "2", "--expect", std::to_string(PulseWords), "--report-every", "1s"});
    WaitForCounting({{"", 3}}, {});
    Control(std::string("drop-pulses ") + Serial + " 2");
    const Samples s = WaitFor(
        [&](const Samples& x) {
            return Count(x, "ltr11_synch_mark_changes_outside_band_total") >= 1;
        },
        "a change outside the band");
    EXPECT_EQ(Count(s, "ltr11_synch_mark_changes_outside_band_total"), 1);
    EXPECT_EQ(Count(s, "ltr11_synch_mark_period_max_words"), 3 * PulseWords);
    EXPECT_EQ(Count(s, "ltr11_synch_mark_period_min_words"), PulseWords);
    EXPECT_EQ(Count(s, "ltr11_synch_mark_period_expected_words"), PulseWords);
    EXPECT_EQ(Count(s, "ltr11_synch_mark_period_tolerance_words"), 0);
    EXPECT_DOUBLE_EQ(Count(s, "ltr11_synch_mark_interval_expected_seconds"), 0.2);
    // The buckets single out the expected count: all counted values but one lie in (624, 625].
    const double counted = Count(s, "ltr11_synch_mark_changes_counted_total");
    EXPECT_EQ(Count(s, "ltr11_synch_counted_mark_period_words_count"), counted);
    EXPECT_EQ(Count(s, "ltr11_synch_counted_mark_period_words_bucket", {"le=\"625\""}) -
                  Count(s, "ltr11_synch_counted_mark_period_words_bucket", {"le=\"624\""}),
              counted - 1);
    EXPECT_EQ(Count(s, "ltr11_synch_counted_mark_period_words_bucket", {"le=\"+Inf\""}) -
                  Count(s, "ltr11_synch_counted_mark_period_words_bucket", {"le=\"625\""}),
              1);
    ExpectOnlyFaults(s, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // one more periodic line
    const Result r = StopWatch();
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Occurrences(r.Out, " change 1875 words outside 625\u00B10"), 1u) << r.Out;
    EXPECT_EQ(Occurrences(r.Out, ", 1 outside 625\u00B10"), 1u) << r.Out;
    EXPECT_NE(r.Out.find("; 1 outside 625\u00B10;"), std::string::npos) << "the summary\n" << r.Out;
}

// What Prometheus would refuse: promtool's own check of a two-module scrape says nothing.
TEST_F(WatchOnEmulator, ScrapePassesPromtool) {
#ifndef PROMTOOL_PATH
    GTEST_SKIP() << "promtool is not installed (scripts/install-deps installs it)";
#else
    StartWatch({"--all-slots", "--expect", std::to_string(PulseWords), "--tolerance", "1"});
    WaitForCounting({{"slot=\"2\"", 2}, {"slot=\"3\"", 2}}, {});
    const std::string reply = HttpGet(metrics_port_, "/metrics");
    const std::string path = UniqueTempPath("synch-check-scrape-", ".txt");
    std::ofstream(path, std::ios::binary) << reply.substr(reply.find("\r\n\r\n") + 4);
    Child promtool({"/bin/sh", "-c", std::string(PROMTOOL_PATH) + " check metrics < " + path});
    const int status = promtool.Wait(std::chrono::seconds(30));
    std::remove(path.c_str());
    EXPECT_EQ(status, 0) << promtool.Stdout() << promtool.Stderr();
    EXPECT_EQ(promtool.Stdout() + promtool.Stderr(), "");
    EXPECT_EQ(StopWatch().Status, 0);
#endif
}

// A unit names one file per rack: every option from it, INI or TOML, the command line over it.
// The watch ends by itself after --duration, exit status 0, with its summary.
TEST_F(WatchOnEmulator, ConfigFileGivesTheOptions) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ini", "; one rack\n[default]\nwatch=true\ncrate=" + std::string(Serial) +
                    "\nslot=3\nsync=3\nformat=jsonl\nduration=2s\nexpect=625\n"},
        {"toml", "# one rack\nwatch = true\ncrate = \"" + std::string(Serial) +
                     "\"\nslot = [3]\nsync = \"SEC. UP\"\nformat = \"jsonl\"\nduration = "
                     "\"2s\"\nexpect = 625\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = UniqueTempPath("synch-check-rack-", ".conf");
        std::ofstream(path, std::ios::binary) << c.text;
        // --report-every on the command line beside the file's options.
        const Result r = Run({"--config", path, "--report-every", "1s"});
        std::remove(path.c_str());
        EXPECT_EQ(r.Status, 0) << r.Err;
        std::vector<nlohmann::json> events;
        std::istringstream out(r.Out);
        for (std::string line; std::getline(out, line);) {
            try {
                events.push_back(nlohmann::json::parse(line));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not a JSON line: " << line;
            }
        }
        ASSERT_FALSE(events.empty()) << r.Err;
        std::size_t reports = 0;
        for (const auto& e : events) {
            EXPECT_EQ(e.at("slot"), 3) << e;
            EXPECT_EQ(e.at("crate"), Serial) << e;
            reports += e.at("event") == "report" ? 1 : 0;
        }
        // A line a second for two seconds, and the last one at the end.
        EXPECT_GE(reports, 2u) << r.Out;
        const nlohmann::json& summary = events.back();
        EXPECT_EQ(summary.at("event"), "summary") << summary;
        EXPECT_GT(summary.at("counted").get<int>(), 0) << summary;
        EXPECT_EQ(summary.at("outside"), 0) << summary;
        EXPECT_EQ(summary.at("max"), PulseWords) << summary;
    }
}

// Standard output that cannot be written ends the watch with exit status 4 instead of watching
// on with nobody told.
TEST_F(WatchOnEmulator, OutputThatFailsEndsIt) {
    const std::vector<std::string> args =
        Command({"--watch", "--crate", Serial, "--slot", "2", "--sync", "3", "--every-change"});
    std::string line;
    for (const std::string& a : args) {
        line += "'" + a + "' ";
    }
    Child shell({"/bin/sh", "-c", line + "> /dev/full"});
    EXPECT_EQ(shell.Wait(std::chrono::seconds(30)), 4) << shell.Stderr();
    EXPECT_NE(shell.Stderr().find("ltr11-synch-check: "), std::string::npos) << shell.Stderr();
}

// A crate clock a little slower than the host's (2.5 % here) owes the watch a few more words
// every second. The data-stops rule is judged on windows started afresh every 10 s of good data,
// so that never adds up to a data stop, however long the watch; one window over the whole watch
// would call it one after about 18 s.
TEST_F(CheckOnEmulator, ACrateClockALittleSlowNeverAddsUpToADataStop) {
    StartEmulator("{\"crates\": [" + CrateJson(Serial, true, {2}, 0.2) + "]}", 0.975);
    const Result r = Run({"--watch", "--crate", Serial, "--slot", "2", "--sync", "SEC. UP",
                          "--duration", "24s", "--report-every", "1h"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("; faults: open 0 receive 0 stopped 0 conversion 0; 0 reopens"),
              std::string::npos)
        << r.Out << r.Err;
}

// A metrics port that another program holds ends the watch before anything is opened, in the
// program's own words.
TEST(WatchMetrics, ABusyAddressIsSaidPlainly) {
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string where = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    testsupport::Child watch({SYNCH_CHECK_PATH, "--watch", "--metrics-listen", where});
    EXPECT_EQ(watch.Wait(std::chrono::seconds(30)), 3) << watch.Stderr();
    EXPECT_EQ(watch.Stderr(),
              "ltr11-synch-check: cannot listen on " + where + " for metrics: address in use\n");
    EXPECT_EQ(watch.Stdout(), "");
}

// With --format jsonl every line on standard output is JSON, the metrics address too.
TEST(WatchMetrics, JsonLinesOnlyAndTheAddressAsAnEvent) {
    const std::string server = "127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
    testsupport::Child watch({SYNCH_CHECK_PATH, "--server", server, "--watch", "--crate", "W",
                              "--slot", "2", "--metrics-listen", "0", "--format", "jsonl",
                              "--duration", "2s"});
    EXPECT_EQ(watch.Wait(std::chrono::seconds(30)), 0) << watch.Stderr();
    std::istringstream out(watch.Stdout());
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(out, line);) {
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const std::exception&) {
            ADD_FAILURE() << "not a JSON line: " << line;
        }
    }
    ASSERT_GE(lines.size(), 2u) << watch.Stdout();
    EXPECT_EQ(lines.front().at("event"), "metrics") << lines.front();
    const std::string address = lines.front().at("address");
    EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
    EXPECT_NE(address, "127.0.0.1:0") << "the port the system chose";
    EXPECT_EQ(lines.front().size(), 2u) << lines.front();
}

// No server at the start: a fault like any other, retried until the stop, exit status 0. With
// --crate and --slot the module's own series count the failed opens.
TEST(WatchWithoutServer, RetriesUntilStopped) {
    const std::string server = "127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool series;
    };
    const std::vector<Case> cases = {
        {"crate and slot given", {"--crate", "WATCH01", "--slot", "4"}, true},
        {"the crate to be found", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{SYNCH_CHECK_PATH, "--server",         server,
                                      "--watch",        "--metrics-listen", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child watch(args);
        std::string line;
        ASSERT_TRUE(watch.ReadLine(line, std::chrono::seconds(20)));
        const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
        // The first attempt, and the second after the backoff's first second.
        ASSERT_TRUE(watch.ReadLine(line, std::chrono::seconds(20)));
        EXPECT_NE(line.find(" fault open: no crate server at " + server), std::string::npos)
            << line;
        EXPECT_NE(line.find("retry in 1 s"), std::string::npos) << line;
        ASSERT_TRUE(watch.ReadLine(line, std::chrono::seconds(20)));
        EXPECT_NE(line.find("retry in 2 s"), std::string::npos) << line;
        const std::string reply = HttpGet(port, "/metrics");
        const Samples s = ParseExposition(reply.substr(reply.find("\r\n\r\n") + 4));
        if (c.series) {
            EXPECT_GE(Count(s, "ltr11_synch_faults_total", {"kind=\"open\"", "slot=\"4\""}), 2);
            EXPECT_EQ(Count(s, "ltr11_synch_module_up"), 0);
        } else {
            EXPECT_FALSE(Value(s, "ltr11_synch_faults_total")) << reply;
        }
        EXPECT_EQ(Count(s, "ltr11_synch_build_info"), 1);
        watch.Signal(SIGTERM);
        EXPECT_EQ(watch.Wait(std::chrono::seconds(30)), 0) << watch.Stderr();
    }
}

} // namespace
} // namespace check_test

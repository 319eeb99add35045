// ltr11-synch-check when things go wrong during or around a run: data that stops part-way
// (held by the emulator, a frozen server, a path that stops forwarding), failures reported as
// documents, output that cannot be written, plots that cannot be kept, and crate serials that
// differ only in case. The data faults run in real time: a silence is measured against the
// rate's own clock.
#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

#include "check_fixture.h"
#include "closed_port.h"
#include "freezing_proxy.h"

namespace check_test {
namespace {

using namespace std::chrono_literals;

constexpr double RealTime = 1.0;
constexpr double Fast = 10.0;

// Four marks a second at 3125 words a second: 781 or 782 words apart.
std::string Rack(const std::string& events = "") {
    return "{\"crates\": [" + CrateJson("EMUTEST01", true, {2, 7}, 0.25) + "], \"events\": [" +
           events + "]}";
}

const std::vector<std::string> FourSeconds = {"--sync",   "SEC. UP", "--duration",  "4s",
                                              "--expect", "781",     "--tolerance", "1",
                                              "--skip",   "1",       "--json",      "--quiet"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// "no data from 1.4 s to the end of the run": the time the data ended.
double DataEnd(const std::string& reason) {
    std::smatch m;
    if (!std::regex_search(reason, m,
                           std::regex("no data from ([0-9.]+) s to the end of the run"))) {
        ADD_FAILURE() << reason;
        return -1;
    }
    return std::stod(m[1]);
}

// A folder name of this test's own in the system's temporary folder, not made yet.
std::filesystem::path TempFolder(const std::string& stem) {
    const std::string utf8 = UniqueTempPath(stem, "");
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Paths go to the check and come back in its messages in UTF-8, on every system.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

enum class Fault { Held, HeldBriefly, ServerFrozen, PathFrozen };

const char* Name(Fault f) {
    return f == Fault::Held           ? "held by the emulator"
           : f == Fault::HeldBriefly  ? "held by the emulator for 1.5 s"
           : f == Fault::ServerFrozen ? "server frozen"
                                      : "path frozen";
}

// The data of slot 7 (or of both modules) ends part-way through a 4 s run, in three ways: the
// emulator holds the module's data, the whole server is frozen, or the path to it stops
// forwarding. Before, each passed on the marks seen before the silence. The fault comes once
// the emulator has sent a second's words to every module, however slowly the check started.
class DataStops : public CheckOnEmulator {
protected:
    void StartWithControl(const std::string& scenarioJson) {
        StartEmulator(scenarioJson, RealTime, {"--control", "127.0.0.1:0"});
    }

    // The fault comes once the emulator has sent `seconds` of words to each of `modules`.
    Result RunWithFault(Fault fault, const std::vector<std::string>& args, std::size_t modules,
                        double seconds = 1, const std::string& scenario = Rack()) {
        StartWithControl(scenario);
        std::unique_ptr<testsupport::FreezingProxy> proxy;
        if (fault == Fault::PathFrozen) {
            proxy = std::make_unique<testsupport::FreezingProxy>(server_);
            server_ = proxy->Address();
        }
        Child check(Command(args));
        WaitForWords(static_cast<std::int64_t>(std::llround(modules * seconds * 3125)));
        switch (fault) {
        case Fault::Held:
            Control("stall EMUTEST01 7 60");
            break;
        case Fault::HeldBriefly:
            Control("stall EMUTEST01 7 1.5");
            break;
        case Fault::ServerFrozen:
            emulator_->Suspend();
            break;
        case Fault::PathFrozen:
            proxy->Freeze();
            break;
        }
        Result r;
        r.Status = check.Wait(std::chrono::seconds(90));
        r.Out = check.Stdout();
        r.Err = check.Stderr();
        if (fault == Fault::ServerFrozen) {
            emulator_->Resume();
        }
        return r;
    }
};

TEST_F(DataStops, AModuleWhoseDataStopsFailsWithTheTimeItStopped) {
    for (const Fault fault : {Fault::Held, Fault::ServerFrozen, Fault::PathFrozen}) {
        SCOPED_TRACE(Name(fault));
        const Result r = RunWithFault(fault, With(FourSeconds, {"--slot", "7"}), 1);
        StopEmulator();
        EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
        const nlohmann::json doc = Json(r);
        EXPECT_EQ(doc["verdict"], "fail");
        const double end = DataEnd(doc["reason"].get<std::string>());
        // At least the second the emulator had sent, and well before the run's end.
        EXPECT_GE(end, 0.9) << doc["reason"];
        EXPECT_LT(end, 3.0) << doc["reason"];
        EXPECT_GE(doc["counted"].get<int>(), 2) << "marks were seen before the silence";
    }
}

// With two modules the silent one no longer narrows the compared marks: its silence shows as
// missed marks, and the crate fails.
TEST_F(DataStops, TheCrateTableShowsTheSilentModulesMissedMarks) {
    for (const Fault fault : {Fault::Held, Fault::ServerFrozen, Fault::PathFrozen}) {
        SCOPED_TRACE(Name(fault));
        const Result r = RunWithFault(fault, With(FourSeconds, {"--all-slots"}), 2);
        StopEmulator();
        EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
        const nlohmann::json doc = Json(r);
        ASSERT_EQ(doc["modules"].size(), 2u) << r.Out;
        const nlohmann::json& slot7 = doc["modules"][1];
        EXPECT_EQ(slot7["verdict"], "fail");
        DataEnd(slot7["reason"].get<std::string>());
        const nlohmann::json& table = doc["crate_table"];
        if (fault == Fault::Held) {
            // Slot 2 goes on to the end: about 15 marks, of which slot 7 saw the first few.
            EXPECT_EQ(doc["modules"][0]["verdict"], "pass") << doc["modules"][0]["reason"];
            EXPECT_EQ(table["missed"]["2"], 0) << table.dump();
            EXPECT_GE(table["marks"].size(), 12u) << table.dump();
            EXPECT_GE(table["missed"]["7"].get<int>(), 8) << table.dump();
        } else {
            // Both modules went silent together: no one saw more than the other.
            EXPECT_EQ(doc["modules"][0]["verdict"], "fail");
        }
        EXPECT_EQ(doc["verdict"], "fail");
    }
}

// Missing data is judged on the words the rate owes, whatever band --tolerance allows the
// marks: a tolerance as wide as the count, or wider than any run, never lets a stop pass, also
// before the first counted change and for one module of two.
TEST_F(DataStops, NoToleranceWidensTheAllowanceForMissingData) {
    const std::string second_marks =
        "{\"crates\": [" + CrateJson("EMUTEST01", true, {2, 7}, 1.0) + "]}";
    struct Case {
        const char* name;
        Fault fault;
        std::string scenario;
        std::vector<std::string> args;
        double stopS;
    };
    const std::vector<Case> cases = {
        {"the count's own width, frozen 2 s before the end",
         Fault::ServerFrozen,
         second_marks,
         {"--slot", "2", "--expect", "3125", "--tolerance", "3125", "--duration", "10s"},
         8},
        {"wider than any run",
         Fault::Held,
         Rack(),
         {"--slot", "7", "--expect", "781", "--tolerance", "100000", "--duration", "8s"},
         3},
        {"before the first counted change",
         Fault::Held,
         Rack(),
         {"--slot", "7", "--skip", "20", "--expect", "781", "--tolerance", "100000", "--duration",
          "8s"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--sync", "SEC. UP", "--json", "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = RunWithFault(c.fault, args, 1, c.stopS, c.scenario);
        StopEmulator();
        EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
        const nlohmann::json doc = Json(r);
        EXPECT_EQ(doc["verdict"], "fail");
        const double end = DataEnd(doc["reason"].get<std::string>());
        EXPECT_GE(end, c.stopS - 0.1) << doc["reason"];
        EXPECT_LT(end, c.stopS + 1.0) << doc["reason"];
    }

    // Two modules, slot 7 held: its silence shows as missed marks instead of narrowing the
    // marks compared.
    const Result r =
        RunWithFault(Fault::Held,
                     {"--all-slots", "--sync", "SEC. UP", "--expect", "781", "--tolerance",
                      "100000", "--skip", "1", "--duration", "8s", "--json", "--quiet"},
                     2, 3);
    StopEmulator();
    EXPECT_EQ(r.Status, 1) << r.Out << r.Err;
    const nlohmann::json doc = Json(r);
    ASSERT_EQ(doc["modules"].size(), 2u) << r.Out;
    EXPECT_EQ(doc["modules"][0]["verdict"], "pass") << doc["modules"][0]["reason"];
    EXPECT_EQ(doc["modules"][1]["verdict"], "fail");
    DataEnd(doc["modules"][1]["reason"].get<std::string>());
    EXPECT_GE(doc["crate_table"]["missed"]["7"].get<int>(), 12) << doc["crate_table"].dump();
    EXPECT_NE(doc["reason"].get<std::string>().find("slot 7 missed "), std::string::npos)
        << doc["reason"];
    EXPECT_EQ(doc["verdict"], "fail");
}

// A crate clock a little slower than the host's owes a long run a few more words every
// second; judged on windows started afresh every 10 s of good data, that never adds up to
// missing data (over the whole 24 s it would).
TEST_F(CheckOnEmulator, ACrateClockALittleSlowPassesALongRun) {
    StartEmulator("{\"crates\": [" + CrateJson("EMUTEST01", true, {2}, 0.2) + "]}", 0.975);
    const Result r = Run({"--slot", "2", "--sync", "SEC. UP", "--duration", "24s", "--expect",
                          "625", "--json", "--quiet"});
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(Json(r)["verdict"], "pass") << r.Out;
}

// Data held up for 1.5 s and then delivered in full before the end is no missing data: the
// window it fell short in is judged again once the data is made up.
TEST_F(DataStops, DataHeldUpAndMadeUpBeforeTheEndStaysAPass) {
    const Result r =
        RunWithFault(Fault::HeldBriefly,
                     {"--slot", "7", "--sync", "SEC. UP", "--expect", "781", "--tolerance", "1",
                      "--skip", "1", "--duration", "6s", "--json", "--quiet"},
                     1, 1.5);
    StopEmulator();
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(Json(r)["verdict"], "pass") << r.Out;
}

// Interrupted while the server is frozen, the check still prints its document, says it was
// interrupted and exits with its verdict's status.
TEST_F(DataStops, AnInterruptWhileTheServerIsFrozenStillEndsWithTheSummary) {
    StartEmulator(Rack(), RealTime);
    Child check(Command({"--slot", "2", "--sync", "SEC. UP", "--duration", "10m", "--expect", "781",
                         "--tolerance", "1", "--skip", "1", "--json", "--quiet"}));
    std::this_thread::sleep_for(1500ms);
    emulator_->Suspend();
    std::this_thread::sleep_for(1000ms);
    check.Signal(SIGINT);
    const int status = check.Wait(std::chrono::seconds(60));
    emulator_->Resume();
    const Result r{status, check.Stdout(), check.Stderr()};
    const nlohmann::json doc = Json(r);
    EXPECT_EQ(doc["interrupted"], true);
    const std::string reason = doc["reason"].get<std::string>();
    EXPECT_NE(reason.find("; interrupted after "), std::string::npos) << reason;
    // A second without data before the interrupt: the silence is the verdict.
    EXPECT_EQ(doc["verdict"], "fail") << reason;
    DataEnd(reason);
    EXPECT_EQ(status, 1) << r.Err;
}

TEST_F(CheckOnEmulator, AFailureBeforeTheRunIsAnErrorDocument) {
    StartEmulator("{\"crates\": [" + CrateJson("EMUTEST01", true, {2}) +
                      ", {\"serial\": \"SHUT01\", \"slots\": {\"2\": \"LTR11\"}, \"faults\": "
                      "{\"open_fails\": true}}]}",
                  Fast);
    const std::string closed = "127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
    struct Case {
        std::vector<std::string> args;
        std::string reason;
        bool library_status;
    };
    const std::vector<Case> cases = {
        {{"--server", closed}, "no crate server at " + closed, true},
        {{"--crate", "NOPE"}, "crate NOPE not found", false},
        {{"--slot", "3"}, "slot 3 of crate EMUTEST01 holds no LTR11", false},
        {{"--crate", "SHUT01"}, "opening crate SHUT01: LTR_Open", true},
        {{"--crate", "SHUT01", "--all-slots"}, "opening crate SHUT01: LTR_Open", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {SYNCH_CHECK_PATH};
        if (c.args.front() != "--server") {
            args.insert(args.end(), {"--server", server_});
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--duration", "1s", "--json", "--quiet"});
        Child check(args);
        const Result r{check.Wait(std::chrono::seconds(30)), check.Stdout(), check.Stderr()};
        EXPECT_EQ(r.Status, 3) << c.reason << r.Err;
        const nlohmann::json doc = Json(r);
        EXPECT_EQ(doc["verdict"], "error") << r.Out;
        EXPECT_NE(doc["reason"].get<std::string>().find(c.reason), std::string::npos) << r.Out;
        EXPECT_EQ(doc["status"].is_number(), c.library_status) << r.Out;
        EXPECT_NE(r.Err.find(c.reason), std::string::npos) << r.Err;
    }
}

// A report nobody got is no pass: a full device or a reader that went away is status 4,
// whatever the verdict. The faults are a shell's (/dev/full, a closed pipe and its SIGPIPE), so
// the test is compiled everywhere but labelled linux-only and not run on Windows.
class ReportOnLinux : public CheckOnEmulator {};

TEST_F(ReportOnLinux, AReportThatCannotBeWrittenEndsWithStatusFour) {
    StartEmulator(Rack(), Fast);
    const std::string check = std::string(SYNCH_CHECK_PATH) + " --server " + server_ +
                              " --slot 2 --sync 'SEC. UP' --changes 3 --skip 1 --quiet";
    struct Case {
        std::string shell;
        std::string why;
    };
    const std::vector<Case> cases = {
        {check + " > /dev/full", "No space left on device"},
        {check + " --json > /dev/full", "No space left on device"},
        {check + " --expect 1 > /dev/full", "No space left on device"}, // a fail
        {check + " | true; exit ${PIPESTATUS[0]}", "Broken pipe"},
    };
    for (const Case& c : cases) {
        Child shell({"/bin/bash", "-c", c.shell});
        const int status = shell.Wait(std::chrono::seconds(60));
        const std::string err = shell.Stderr();
        EXPECT_EQ(status, 4) << c.shell << "\n" << err;
        EXPECT_NE(err.find("ltr11-synch-check: cannot write to standard output: " + c.why),
                  std::string::npos)
            << c.shell << "\n"
            << err;
    }
}

TEST_F(CheckOnEmulator, APlotThatCannotBeWrittenIsRefusedBeforeTheRun) {
    StartEmulator(Rack(), Fast);
    const std::filesystem::path dir = TempFolder("synch-check-plot-");
    std::filesystem::create_directories(dir / "folder.png");
    for (const std::filesystem::path& path :
         {dir / "no" / "such" / "run.png", dir / "folder.png"}) {
        // Measuring would take a minute and open the module.
        const Result r = Run({"--slot", "2", "--duration", "1m", "--quiet", "--plot", Utf8(path)});
        EXPECT_EQ(r.Status, 2) << path << r.Err;
        EXPECT_NE(r.Err.find("cannot write the plot to " + Utf8(path) + ": "), std::string::npos)
            << r.Err;
        EXPECT_EQ(r.Out, "");
    }
    const std::string log = StopEmulator();
    EXPECT_EQ(log.find("opened LTR11"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}

// A plot whose file cannot be made at the end leaves neither a partial file nor an empty one,
// and the run says so with status 4.
TEST_F(CheckOnEmulator, APlotThatFailsAtTheEndLeavesNoFile) {
    StartEmulator(Rack(), Fast, {"--control", "127.0.0.1:0"});
    const std::filesystem::path dir = TempFolder("synch-check-late-plot-");
    std::filesystem::create_directories(dir);
    const std::filesystem::path target = dir / "run.png";
    Child check(Command(
        {"--slot", "2", "--duration", "3s", "--summary-only", "--quiet", "--plot", Utf8(target)}));
    // Once data flows the check has looked at the plot's name; a fixed wait lost that race to a
    // slow start (under Wine on a busy machine).
    WaitForWords(1);
    // Something else takes the name during the run.
    std::filesystem::create_directory(target);
    const int status = check.Wait(std::chrono::seconds(60));
    const std::string err = check.Stderr();
    EXPECT_EQ(status, 4) << err;
    EXPECT_NE(err.find("cannot write the plot to " + Utf8(target)), std::string::npos) << err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"run.png"}) << "only the folder that took the name";
    EXPECT_TRUE(std::filesystem::is_directory(target));
    std::filesystem::remove_all(dir);
}

// A serial typed in another case finds its crate, unless that leaves two to choose from; an
// exact serial always wins.
TEST_F(CheckOnEmulator, ACrateSerialMatchesExactlyFirstThenIgnoringCase) {
    StartEmulator("{\"crates\": [" + CrateJson("RackA", true, {2}) + ", " +
                      CrateJson("racka", true, {2}) + ", " + CrateJson("EMUTEST01", true, {2}) +
                      "]}",
                  Fast);
    struct Case {
        std::string given;
        int status;
        std::string found; // the crate measured, or what the message says
    };
    const std::vector<Case> cases = {
        {"racka", 0, "racka"},
        {"RackA", 0, "RackA"},
        {"emutest01", 0, "EMUTEST01"},
        {"RACKA", 2, "--crate RACKA matches RackA, racka when case is ignored"},
        {"EMUTEST0", 3, "crate EMUTEST0 not found"},
    };
    for (const Case& c : cases) {
        const Result r = Run({"--crate", c.given, "--changes", "1", "--skip", "0", "--sync",
                              "INT. SEC", "--json", "--quiet"});
        EXPECT_EQ(r.Status, c.status) << c.given << r.Err;
        if (c.status == 0) {
            EXPECT_EQ(Json(r)["crate"], c.found) << c.given;
        } else {
            EXPECT_NE(r.Err.find(c.found), std::string::npos) << c.given << r.Err;
        }
    }
}

} // namespace
} // namespace check_test

// The crate-emulator executable: ready lines, serving, clean stop on SIGTERM, the option table
// and its exit statuses, the log format, the control port from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "control_client.h"
#include "host_port_cases.h"
#include "raw_client.h"
#include "system_texts.h"

namespace {

// The emulator as a child process; `line` gives one line of its standard output, empty after
// the timeout or at the end.
class Emulator : public testsupport::Child {
public:
    explicit Emulator(std::vector<std::string> args) : Child(WithProgram(std::move(args))) {}

    // A blank line gives the same result as a timeout. Callers either pass the text to port_of,
    // which turns it into -1, or expect "" where nothing may be printed.
    std::string line(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::string text;
        return ReadLine(text, timeout) ? text : std::string();
    }

private:
    // Static because it runs while the base class is being initialised, before this object's own
    // part exists. The program path goes in front of the options.
    static std::vector<std::string> WithProgram(std::vector<std::string> args) {
        args.insert(args.begin(), CRATE_EMULATOR_PATH);
        return args;
    }
};

int port_of(const std::string& ready_line, const std::string& prefix) {
    if (ready_line.rfind(prefix, 0) != 0) {
        return -1;
    }
    return std::atoi(ready_line.c_str() + prefix.size());
}

// u8string gives UTF-8 on each platform, in char8_t units that are copied one by one into a
// std::string. On Windows, path::string() would convert to the code page instead.
std::string utf8(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
}

// A folder of the test's own in the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const auto base = std::filesystem::temp_directory_path();
        // The clock's tick count keeps a folder left over from an earlier run from being picked up
        // again.
        const auto tag =
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        path_ = base / ("emu-cli-test-" + tag);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not end the test program from within a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy's destructor would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file `name` (UTF-8) holding `text`; its path in UTF-8.
    std::string file(const std::string& name, const std::string& text) const {
        // Going through u8string makes the path read the name as UTF-8; from a plain std::string,
        // Windows would take it in the code page.
        const auto p = path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
        // Binary mode writes the text byte for byte. The stream is a temporary, closed at the end
        // of the statement, so the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return utf8(p);
    }

private:
    std::filesystem::path path_;
};

// SIGTERM and SIGINT on Linux; on Windows both are the named stop event.
TEST(Executable, ServesAndStopsCleanlyOnSigterm) {
    for (int sig : {SIGTERM, SIGINT}) {
        Emulator emu({"--listen", "127.0.0.1:0", "--quiet"});
        const int port = port_of(emu.line(), "listening on 127.0.0.1:");
        ASSERT_GT(port, 0);
        {
            emutest::RawClient c(static_cast<std::uint16_t>(port));
            ASSERT_EQ(c.hello(), LTR_OK);
            ASSERT_EQ(c.open_crate("EMU000001"), LTR_OK) << "the built-in default scenario";
            EXPECT_EQ(c.request<wire::ModuleList>(wire::GetModules{}).ids[3], 4660);
            // Sent while the client is still connected, so a clean stop includes closing that
            // connection before exiting with status 0.
            emu.Signal(sig);
            EXPECT_TRUE(c.closed_by_server());
        }
        EXPECT_EQ(emu.Wait(), 0);
        EXPECT_EQ(emu.Stderr(), "") << "--quiet";
        EXPECT_EQ(emu.Stdout().find('\r'), std::string::npos) << "\\n line ends for any reader";
    }
}

TEST(Executable, LogLinesCarryTheProgramAndTheUtcTimeUnlessQuiet) {
    Emulator emu({"--listen", "127.0.0.1:0"});
    const int port = port_of(emu.line(), "listening on 127.0.0.1:");
    ASSERT_GT(port, 0);
    {
        emutest::RawClient c(static_cast<std::uint16_t>(port));
        // Opening a module gives the log a line of known content to look for below.
        ASSERT_EQ(c.connect_ltr11("EMU000002", 3), LTR_OK);
    }
    emu.Stop();
    EXPECT_EQ(emu.Wait(), 0);
    const std::string log = emu.Stderr();
    EXPECT_NE(log.find("opened LTR11 EMU000002 slot 3"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string(testsupport::kStopRequestName) + ", stopping"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find('\r'), std::string::npos);
    // The whole line must have this form: program name, UTC time with milliseconds and a Z, then
    // text that does not begin with a space. Seconds may start with 6, which lets a leap second
    // through.
    const std::regex line_form(
        R"(crate-emulator: 20\d\d-[01]\d-[0-3]\dT[0-2]\d:[0-5]\d:[0-6]\d\.\d{3}Z \S.*)");
    std::istringstream lines(log);
    int count = 0;
    for (std::string l; std::getline(lines, l); ++count) {
        EXPECT_TRUE(std::regex_match(l, line_form)) << l;
    }
    // An empty log would pass the loop with nothing checked.
    EXPECT_GE(count, 3);

    Emulator quiet({"-q", "--listen=127.0.0.1:0"});
    ASSERT_GT(port_of(quiet.line(), "listening on 127.0.0.1:"), 0);
    quiet.Stop();
    EXPECT_EQ(quiet.Wait(), 0);
    EXPECT_EQ(quiet.Stderr(), "");
}

// Every option, well and badly given: the exit status, and for a bad one the message on
// standard error in the form scripts and people expect.
TEST(Executable, OptionTable) {
    struct Case {
        std::vector<std::string> args;
        int status;          // 0: serves (then stopped by SIGTERM)
        std::string message; // in the error line (status 2) or on standard output (help...)
    };
    const std::vector<Case> cases = {
        {{"--listen", "127.0.0.1:0"}, 0, ""},
        {{"--listen=localhost:0", "-q"}, 0, ""},
        {{"--listen=127.0.0.1:0", "--speed=0", "--quiet"}, 0, ""},
        {{"--listen=127.0.0.1:0", "--max-connections", "5", "--frame-timeout=0.5",
          "--hello-timeout", "2.5"},
         0,
         ""},
        {{"--listen=127.0.0.1:0", "--control=127.0.0.1:0"}, 0, ""},
        {{"--listen=127.0.0.1:0", "--control", "localhost:0"}, 0, ""},
        {{"--listen=127.0.0.1:0", "--control=127.0.0.1:0", "--control-idle-timeout=0"}, 0, ""},
        {{"--version"}, -1, "crate-emulator " CRATE_EMULATOR_VERSION},
        {{"--help"}, -1, "--control=HOST:PORT"},
        {{"-h"}, -1, "Exit status:"},
        {{"--listen", "127.0.0.1"}, 2, "--listen: expected HOST:PORT, not 127.0.0.1"},
        {{"--listen", "127.0.0.1:70000"}, 2, "--listen: port 70000 is outside 0..65535"},
        {{"--listen", "127.0.0.1:99999999999999999999"}, 2, "is outside 0..65535"},
        {{"--listen", "127.0.0.1:-1"}, 2, "--listen: port -1 is not a number"},
        {{"--listen", "example.org:40711"}, 2, "example.org is not an IPv4 address"},
        {{"--listen", "[::1]:0"}, 2, "IPv6 is not served: the client reaches only IPv4"},
        {{"--listen=::1:0"}, 2, "IPv6 is not served"},
        {{"--control", "0.0.0.0:0"}, 2, "--control: 0.0.0.0 is not a loopback address"},
        {{"--control", "[::1]:0"}, 2, "IPv6 is not served"},
        {{"--control-any"}, 2, "--control-any requires --control"},
        {{"--control-idle-timeout", "5"}, 2, "--control-idle-timeout requires --control"},
        {{"--control=127.0.0.1:0", "--control-idle-timeout", "-1"},
         2,
         "--control-idle-timeout: -1 is outside"},
        {{"--speed", "fast"}, 2, "--speed: fast is not a number"},
        {{"--speed", "-1"}, 2, "--speed: -1 is outside 0..1000"},
        {{"--speed=nan"}, 2, "--speed: nan is not a number"},
        {{"--speed", "1001"}, 2, "is outside 0..1000"},
        {{"--max-connections", "0"}, 2, "--max-connections"},
        {{"--max-connections=many"}, 2, "--max-connections"},
        {{"--frame-timeout", "0"}, 2, "--frame-timeout: 0 is outside"},
        {{"--hello-timeout", "inf"}, 2, "--hello-timeout: inf is not a number"},
        {{"--scenario"}, 2, "--scenario"},
        {{"--frobnicate"}, 2, "--frobnicate: unknown option"},
        {{"--listne", "127.0.0.1:0"}, 2, "--listne: unknown option; did you mean --listen?"},
        {{"--quite"}, 2, "--quite: unknown option; did you mean --quiet?"},
        {{"--max-conections=5"},
         2,
         "--max-conections: unknown option; did you mean --max-connections?"},
        {{"--quiet=yes-please"}, 2, "--quiet"},
    };
    for (const auto& k : cases) {
        std::string shown;
        for (const auto& a : k.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        Emulator emu(k.args);
        if (k.status == 0) {
            ASSERT_GT(port_of(emu.line(), "listening on 127.0.0.1:"), 0);
            if (shown.find("--control") != std::string::npos) {
                EXPECT_GT(port_of(emu.line(), "control on 127.0.0.1:"), 0);
            }
            emu.Stop();
            EXPECT_EQ(emu.Wait(), 0);
        } else if (k.status < 0) {
            EXPECT_EQ(emu.Wait(), 0);
            EXPECT_NE(emu.Stdout().find(k.message), std::string::npos);
            EXPECT_EQ(emu.Stderr(), "");
        } else {
            EXPECT_EQ(emu.Wait(), k.status);
            const std::string err = emu.Stderr();
            EXPECT_EQ(err.rfind("crate-emulator: ", 0), 0u) << err;
            EXPECT_NE(err.find(k.message), std::string::npos) << err;
            const std::string tail = "\nRun with --help for more information.\n";
            ASSERT_GE(err.size(), tail.size());
            EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << "no usage dump: " << err;
            EXPECT_EQ(emu.line(std::chrono::milliseconds(100)), "");
        }
    }
}

TEST(Executable, AnAddressInUseIsARunTimeFailure) {
    asio::io_context io;
    // Port 0 takes a free port, and the acceptor holds it until the test ends, so both emulators
    // below find it in use.
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string busy = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    // In the second row the main address is free and only the control address is taken; that must
    // fail the start as well. The status is 1, not the 2 of a bad option, because the command line
    // itself is well formed.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--listen", busy}, {"--listen", "127.0.0.1:0", "--control", busy}}) {
        SCOPED_TRACE(args.back());
        Emulator emu(args);
        EXPECT_EQ(emu.Wait(), 1);
        const std::string err = emu.Stderr();
        EXPECT_EQ(err.rfind("crate-emulator: cannot listen ", 0), 0u) << err;
        EXPECT_NE(err.find(busy), std::string::npos) << err;
    }
}

// The shared table of HOST:PORT texts as --listen. A text it takes with a port of its own is
// given a port held here instead, so that the emulator cannot serve there: it fails to listen
// (status 1), which only an address it accepted gets to.
TEST(Executable, ListenAddressTable) {
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string busy = std::to_string(taken.local_endpoint().port());
    for (const auto& c : testsupport::kHostPortCases) {
        const std::string text(c.text);
        SCOPED_TRACE('"' + text + '"');
        if (c.emulator != "ok") {
            Emulator emu({"--quiet", "--listen", text});
            EXPECT_EQ(emu.Wait(), 2);
            EXPECT_EQ(emu.Stderr(), "crate-emulator: --listen: " + testsupport::EmulatorMessage(c) +
                                        "\nRun with --help for more information.\n");
            continue;
        }
        const std::string host = text.substr(0, text.rfind(':'));
        if (std::stoul(text.substr(text.rfind(':') + 1)) == 0) {
            Emulator emu({"--quiet", "--listen", text});
            EXPECT_GT(port_of(emu.line(), "listening on 127.0.0.1:"), 0);
            emu.Stop();
            EXPECT_EQ(emu.Wait(), 0);
            continue;
        }
        Emulator emu({"--quiet", "--listen", host + ":" + busy});
        EXPECT_EQ(emu.Wait(), 1);
        EXPECT_EQ(emu.Stderr().rfind("crate-emulator: cannot listen ", 0), 0u) << emu.Stderr();
    }
}

TEST(Executable, ScenarioFaultsExitWithStatus2AndSayWhy) {
    const TempFolder folder;
    const std::string bad =
        folder.file("bad.json", R"({"crates": [{"serial": "A", "slots": {"17": "LTR11"}}]})");
    const std::string twice = folder.file(
        "twice.json", R"({"crates": [{"serial": "A", "slots": {"1": "LTR11", "1": "LTR021"}}]})");
    const std::string missing = utf8(folder.path() / "none" / "scenario.json");
    const std::string directory = utf8(folder.path());
    const std::string huge =
        folder.file("huge.json", R"({"crates": [{"serial": "A", "foo": -1e400}]})");
    // Control characters of the file come back escaped, never as they are.
    const std::string control = folder.file(
        "control.json", "{\"crates\": [{\"serial\": \"A\", \"\\u001b[2J\\u009b31m\": 1}]}");
    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {bad, "crate-emulator: scenario " + bad + ": crates[0].slots.\"17\": slot must be 1..16\n"},
        {twice, "crate-emulator: scenario " + twice + ": crates[0].slots.\"1\": key given twice\n"},
        {huge,
         "crate-emulator: scenario " + huge + ": crates[0].foo: number -1e400 is out of range\n"},
        {control, "crate-emulator: scenario " + control +
                      ": crates[0].\"\\x1b[2J\\u009b31m\": unknown key\n"},
        {missing, "crate-emulator: scenario " + missing +
                      ": cannot be read: " + testsupport::NoSuchPathText() + "\n"},
        {directory, "crate-emulator: scenario " + directory +
                        ": cannot be read: " + testsupport::FolderReadText() + "\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        Emulator emu({"--scenario", k.path, "--listen", "127.0.0.1:0"});
        EXPECT_EQ(emu.Wait(), 2);
        EXPECT_EQ(emu.Stderr(), k.message);
        EXPECT_EQ(emu.line(std::chrono::milliseconds(100)), "");
    }
    // A bare name found nowhere says where it was looked for (here the build's program, beside
    // which no ready scenarios are installed).
    Emulator emu({"--scenario", "no-such-scenario", "--listen", "127.0.0.1:0"});
    EXPECT_EQ(emu.Wait(), 2);
    const std::string err = emu.Stderr();
    EXPECT_EQ(err.rfind("crate-emulator: scenario no-such-scenario: not found: no "
                        "no-such-scenario in the working folder ",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find(", nor no-such-scenario or no-such-scenario.json in "), std::string::npos)
        << err;
}

// Each open bracket once cost the reader about 90 bytes before anything was refused.
TEST(Executable, ADeeplyNestedScenarioIsRefusedWithoutGrowingMemory) {
    // 3 MiB of opening brackets and as many closing ones. At 90 bytes per bracket the opening half
    // alone would take about 270 MiB, far beyond the 48 MiB allowed below.
    constexpr std::size_t kHalf = 3 * 1024 * 1024;
    const TempFolder folder;
    const std::string path =
        folder.file("nested.json", std::string(kHalf, '[') + std::string(kHalf, ']'));
    Emulator emu({"--scenario", path, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(emu.Wait(std::chrono::seconds(60)), 2);
    const std::string err = emu.Stderr();
    // The brackets balance, so depth is the reason for the refusal, and it is given at the first
    // level over the limit.
    EXPECT_NE(err.find(": nested 33 levels deep; at most 32"), std::string::npos) << err;
    // Against what the program needs to refuse a file at all in this build (a sanitizer's shadow
    // memory counts too): about 14 MB in a plain build, so the nested file stays below 64 MB.
    const std::string tiny = folder.file("tiny.json", "[");
    // This file is refused as well, so its peak is what the program needs without the deep
    // nesting.
    Emulator base({"--scenario", tiny, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(base.Wait(std::chrono::seconds(60)), 2);
    if (emu.PeakResidentKiB() == 0) {
        // Wine reports no peak for a process that has ended: there only the refusal is checked.
        return;
    }
    // Both figures are in KiB, so 48 * 1024 is 48 MiB. That leaves room for the 6 MiB file itself.
    EXPECT_LT(emu.PeakResidentKiB(), base.PeakResidentKiB() + 48 * 1024)
        << "peak resident KiB " << emu.PeakResidentKiB() << " against " << base.PeakResidentKiB();
}

// The path reaches the program and the system intact: UTF-8 inside, wide characters at the
// system's edge on Windows (a code-page argv would lose these letters).
TEST(Executable, ScenarioPathWithNonAsciiLettersIsServedAndQuotedIntact) {
    const TempFolder folder;
    const std::string good =
        folder.file("Messplatz Größe сценарий.json",
                    R"({"crates": [{"serial": "UTF8TEST1", "slots": {"2": "LTR11"}}]})");
    Emulator emu({"--scenario", good, "--listen", "127.0.0.1:0", "--quiet"});
    const int port = port_of(emu.line(), "listening on 127.0.0.1:");
    ASSERT_GT(port, 0) << emu.Stderr();
    {
        emutest::RawClient c(static_cast<std::uint16_t>(port));
        ASSERT_EQ(c.hello(), LTR_OK);
        // The built-in scenario used elsewhere has crates named EMU000001 and EMU000002, so
        // opening this one shows that the file was read.
        EXPECT_EQ(c.open_crate("UTF8TEST1"), LTR_OK) << "the scenario of that file";
    }
    emu.Stop();
    EXPECT_EQ(emu.Wait(), 0);

    // Well-formed JSON whose "crates" is a number, not a list. The file is found and read, then
    // refused, and so the message has to quote the path.
    const std::string bad = folder.file("Größe-ошибка.json", R"({"crates": 7})");
    Emulator refused({"--scenario", bad, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(refused.Wait(), 2);
    // rfind with position 0 matches only at the start, so the path must follow the prefix byte for
    // byte. The reason after it is left open.
    EXPECT_EQ(refused.Stderr().rfind("crate-emulator: scenario " + bad + ": ", 0), 0u)
        << refused.Stderr();
}

TEST(Executable, ControlPortAnswersLineByLineAndTheLogSaysWhatWasDone) {
    Emulator emu({"--listen", "127.0.0.1:0", "--control", "127.0.0.1:0"});
    ASSERT_GT(port_of(emu.line(), "listening on 127.0.0.1:"), 0);
    // The system chose both ports, so the control port too is known only from its ready line.
    const int control = port_of(emu.line(), "control on 127.0.0.1:");
    ASSERT_GT(control, 0);
    {
        emutest::ControlClient c(static_cast<std::uint16_t>(control));
        EXPECT_EQ(c.ask("status").rfind("ok crates=2 clients=0 ", 0), 0u);
        // What nc sends: several commands at once, CR LF line ends.
        c.send_raw("help\r\ndrop-pulses EMU000001 3\r\nrefuse 0\r\n");
        // Three commands went out in one piece, and the replies are read one line each in the
        // order of the commands. A carriage return taken as part of a command would spoil these
        // answers.
        EXPECT_EQ(c.line().rfind("ok status help drop-pulses", 0), 0u);
        // Only the beginning is compared, as the rest of the reply is not fixed by this test.
        EXPECT_EQ(c.line().rfind("ok EMU000001: pulses ", 0), 0u);
        EXPECT_EQ(c.line(), "ok accepting new connections");
    }
    emu.Stop();
    EXPECT_EQ(emu.Wait(), 0);
    // Read after the process has ended, so the log is complete.
    const std::string log = emu.Stderr();
    // The command leaves two traces: the fault as it was applied to the crate, and the command as
    // typed with its outcome.
    EXPECT_NE(log.find("fault: EMU000001: pulses "), std::string::npos) << log;
    EXPECT_NE(log.find("drop-pulses EMU000001 3 -> ok"), std::string::npos) << log;
}

} // namespace

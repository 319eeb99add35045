// The help both programs print, and help2man turns into their manual pages: laid out the GNU
// way, wrapped to the terminal, and free of the parser's own notation.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "synctest/helpformatter.h"
#include "synctest/textwrap.h"

namespace {

using synctest::cli::ConfigureHelp;
using synctest::cli::DescriptionColumn;
using synctest::cli::HelpWidth;
using synctest::cli::Wrap;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The line that begins with `start` (after its indentation), or "".
std::string LineStarting(const std::string& text, const std::string& start) {
    for (const std::string& line : Lines(text)) {
        const auto lead = line.find_first_not_of(' ');
        if (lead != std::string::npos && line.compare(lead, start.size(), start) == 0) {
            return line;
        }
    }
    return {};
}

TEST(Wrap, BreaksAtBlanksWithinTheWidthAndIndentsTheFollowingLines) {
    struct Case {
        std::string text;
        std::size_t indent;
        std::size_t width;
        std::string wrapped;
    };
    const std::vector<Case> cases = {
        {"one two three", 0, 80, "one two three"},
        {"one two three", 0, 7, "one two\nthree"},
        {"one two three", 4, 11, "one two\n    three"},
        // A word as long as the line is alone on it, never cut.
        {"a averyveryverylongword b", 2, 10, "a\n  averyveryverylongword\n  b"},
        // Blanks between words collapse, none is left at a line's end.
        {"one   two  ", 0, 80, "one two"},
        // The text's own line breaks stay, each new line indented.
        {"first\nsecond line", 3, 80, "first\n   second line"},
        {"", 4, 80, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Wrap(c.text, c.indent, c.width), c.wrapped) << '"' << c.text << '"';
    }
}

// An application with the kinds of option both programs have, and the option group the watch
// options may come in.
struct HelpFixture : ::testing::Test {
    CLI::App app{"Does a thing to the crates of a server, at length: a description long enough "
                 "to wrap onto a second line of the terminal.",
                 "tool"};
    bool quiet = false;
    bool all = false;
    std::vector<int> slots;
    long long connections = 0;
    std::string text;
    std::string grouped;

    HelpFixture() {
        ConfigureHelp(app, "tool 1.2");
        app.footer("Exit status:\n  0  pass\n  2  usage error, with a reason long enough that "
                   "it wraps onto the next line of the list");
        app.add_flag("-q,--quiet", quiet, "No progress line");
        auto* slot = app.add_option("--slot", slots, "A slot; repeat for several")
                         ->type_name("N")
                         ->option_text("N");
        auto* every = app.add_flag("--all-slots", all, "Every slot");
        slot->excludes(every);
        // No option_text, a type name and a range validator: what CLI11 would spell
        // "N:INT in [1 - 1000000]".
        app.add_option("--max-connections", connections, "Connections open at once")
            ->type_name("N")
            ->check(CLI::Range(1LL, 1000000LL));
        auto* server = app.add_option("--server", text, "Server address")->option_text("HOST:PORT");
        app.add_option("--timeout-of-a-long-name", text, "Seconds")
            ->option_text("SECONDS")
            ->needs(server);
        CLI::Option_group* watch = app.add_option_group("Watch", "Measuring until stopped.");
        watch->add_option("--report-every", grouped, "A report every T")->option_text("T");
    }
};

TEST_F(HelpFixture, UsageComesFirstThenTheDescriptionWrappedToTheTerminal) {
    const std::vector<std::string> lines = Lines(app.help());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Usage: tool [OPTION]...");
    EXPECT_EQ(lines[1].rfind("Does a thing", 0), 0u);
    EXPECT_NE(lines[2].find("terminal."), std::string::npos) << lines[2];
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), HelpWidth) << line;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << '"' << line << '"';
    }
}

TEST_F(HelpFixture, OptionsAreNamedTheGnuWayWithoutTheParsersNotation) {
    const std::string help = app.help();
    // Short and long names apart, long names aligned whether or not a short one comes first.
    EXPECT_EQ(LineStarting(help, "-h, --help").rfind("  -h, --help ", 0), 0u) << help;
    EXPECT_EQ(LineStarting(help, "-q, --quiet").rfind("  -q, --quiet ", 0), 0u) << help;
    EXPECT_EQ(LineStarting(help, "--version").rfind("      --version ", 0), 0u) << help;
    EXPECT_NE(LineStarting(help, "--version").find("Output version information and exit"),
              std::string::npos);
    // A value is named by the option's text, joined with '='; a flag takes none.
    EXPECT_EQ(LineStarting(help, "--server").rfind("      --server=HOST:PORT ", 0), 0u) << help;
    EXPECT_EQ(LineStarting(help, "--slot").rfind("      --slot=N ", 0), 0u) << help;
    EXPECT_EQ(LineStarting(help, "--max-connections").rfind("      --max-connections=VALUE", 0), 0u)
        << help;
    EXPECT_EQ(LineStarting(help, "--all-slots").rfind("      --all-slots ", 0), 0u) << help;
    for (const char* artefact : {"-h,--help", "-q,--quiet", "INT", "[1 - 1000000]", "TEXT",
                                 "Excludes:", "Needs:", "[Option Group:", "REQUIRED", ":N"}) {
        EXPECT_EQ(help.find(artefact), std::string::npos) << artefact << " in\n" << help;
    }
}

TEST_F(HelpFixture, DescriptionsStartInOneColumnAndSayWhatAnOptionNeedsOrExcludes) {
    const std::string help = app.help();
    const std::string quiet_line = LineStarting(help, "-q, --quiet");
    EXPECT_EQ(quiet_line.find("No progress line"), DescriptionColumn) << quiet_line;
    // A name too long for the column puts its description on the next line, in the column.
    const std::vector<std::string> lines = Lines(help);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == "      --timeout-of-a-long-name=SECONDS") {
            EXPECT_EQ(lines[i + 1],
                      std::string(DescriptionColumn, ' ') + "Seconds; needs --server");
        }
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "      --timeout-of-a-long-name=SECONDS"),
              lines.end())
        << help;
    EXPECT_NE(LineStarting(help, "--slot=N").find("not with --all-slots"), std::string::npos);
    EXPECT_NE(LineStarting(help, "--all-slots").find("not with --slot"), std::string::npos);
}

TEST_F(HelpFixture, AnOptionGroupIsAHeadingAndTheFooterListKeepsItsColumns) {
    const std::string help = app.help();
    const std::vector<std::string> lines = Lines(help);
    const auto heading = std::find(lines.begin(), lines.end(), "Watch:");
    ASSERT_NE(heading, lines.end()) << help;
    ASSERT_LT(heading + 2, lines.end());
    EXPECT_EQ(*(heading + 1), "Measuring until stopped.");
    EXPECT_EQ((heading + 2)->rfind("      --report-every=T ", 0), 0u) << *(heading + 2);

    const auto exit_status = std::find(lines.begin(), lines.end(), "Exit status:");
    ASSERT_NE(exit_status, lines.end()) << help;
    ASSERT_LT(exit_status + 3, lines.end());
    EXPECT_EQ(*(exit_status + 1), "  0  pass");
    EXPECT_EQ((exit_status + 2)->rfind("  2  usage error, with a reason", 0), 0u);
    // The wrapped rest of an item starts under its text, not under its number.
    EXPECT_EQ((exit_status + 3)->find_first_not_of(' '), 5u) << *(exit_status + 3);
}

TEST_F(HelpFixture, HelpAndVersionAreCalledForAsBefore) {
    const std::vector<const char*> help_args = {"tool", "--help"};
    EXPECT_THROW(app.parse(static_cast<int>(help_args.size()), help_args.data()), CLI::CallForHelp);
    const std::vector<const char*> version_args = {"tool", "--version"};
    EXPECT_THROW(app.parse(static_cast<int>(version_args.size()), version_args.data()),
                 CLI::CallForVersion);
    EXPECT_EQ(app.version(), "tool 1.2");
}

} // namespace

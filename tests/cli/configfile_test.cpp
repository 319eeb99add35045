// The configuration files' reader: the files the programs' documents describe are read as
// CLI11's own reader read them, and each mistake is reported at its line, in the file's form.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "synctest/configfile.h"

namespace {

using synctest::cli::ConfigFileReader;
using synctest::cli::ConfigForm;
using synctest::cli::ConfigFormOf;

// What a parse made of a file: each option's values, or the error's message.
struct Outcome {
    // Keyed by the option's name with its dashes. Options that were not given have no entry, so
    // comparing two maps also shows a key that one reader lost or added.
    std::map<std::string, std::vector<std::string>> Values;
    // Empty after a successful parse. When it is set, Values stays empty.
    std::string Error;
};

// Options of every kind the programs have: switches, a repeatable one, single values.
Outcome Parse(const std::string& path, bool ours) {
    // Each call builds its own app, so no result carries over from one parse to the next.
    CLI::App app;
    // A vector as the target lets --slot take several values, whereas the string options below
    // take one.
    std::vector<std::string> slots;
    // All the single-valued options share this variable, and the switches share the one below.
    // That does no harm, because outcomes are read from each option's stored results and not from
    // these targets.
    std::string text;
    bool flag = false;
    app.add_flag("--watch", flag);
    app.add_flag("-q,--quiet", flag);
    app.add_flag("--all-slots", flag);
    app.add_option("--slot", slots);
    for (const char* name : {"--server", "--crate", "--sync", "--channels", "--prescaler",
                             "--divider", "--expect", "--tolerance", "--report-every", "--format",
                             "--metrics-listen", "--duration", "--plot"}) {
        app.add_option(name, text);
    }
    app.set_config("--config");
    // An unknown key has to end in an error for its message to be tested.
    app.allow_config_extras(CLI::config_extras_mode::error);
    if (ours) {
        // The reader is handed the app itself, so it is installed once the options are registered
        // and before the parse that uses it. Without this step CLI11's own reader does the work
        // and serves as the reference.
        app.config_formatter(std::make_shared<ConfigFileReader>(app));
    }
    Outcome outcome;
    try {
        // CLI11 takes a vector of arguments in reverse order, so this stands for "--config PATH"
        // on a command line.
        app.parse(std::vector<std::string>{path, "--config"});
    } catch (const CLI::ParseError& e) {
        outcome.Error = e.what();
        return outcome;
    }
    for (const CLI::Option* option : app.get_options()) {
        // The --config entry is left out because its value is the temporary file's path and not
        // something the file said.
        if (option->count() > 0 && option->get_name() != "--config") {
            // An option with a short and a long name is listed under the long one, so a file's "q
            // = true" shows up as --quiet.
            outcome.Values[option->get_name()] = option->results();
        }
    }
    return outcome;
}

// A file of the test's own, named as given, removed at the end.
class ConfigFile {
public:
    // The clock's count goes in front of the name, which keeps the ending intact: the reader
    // judges a file's form by that ending.
    ConfigFile(const std::string& name, const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                (std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 name)) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before a parse opens the file. Binary mode keeps "\n" and "\r\n" exactly as the test
        // wrote them.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~ConfigFile() { std::filesystem::remove(path_); }
    // The object owns the file on disk. A copy's destructor would remove it while the other object
    // still names it.
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

TEST(ConfigFile, TheDocumentedFormsAreReadAsCLI11ReadThem) {
    const std::vector<std::string> texts = {
        // The forms the documents show.
        "watch = true\nslot = [2, 7]\nsync = \"SEC. UP\"\nexpect = 3125\ntolerance = 2\n"
        "report-every = \"5m\"\n",
        "; one rack\n[default]\nwatch=1\nslot=4\ncrate=EMU000001\nsync=3\nformat=jsonl\n",
        "# one rack\nwatch = true\ncrate = \"EMU000001\"\nslot = [3]\nduration = \"2s\"\n",
        // What CLI11's reader took beside them.
        "[DEFAULT]\nslot=2,3\nquiet\n",
        "slot = [2,\n        3]\n",
        "\"crate\" = 'EMU000001'\nq = true\n",
        "watch = false\nall-slots = yes\n",
        "expect = 3125 # the rate's words\nsync = 3\n",
        "watch = true\r\nslot = [5]\r\nsync = \"SEC. DOWN\"\r\n",
        "--slot = 2\nplot = \"C:\\runs\\a.png\"\n",
        "",
        "# nothing but comments\n; and more\n",
    };
    // Both readers parse the same file, so the expected values need not be written out: whatever
    // CLI11's reader makes of a text is the answer.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const ConfigFile file("rack.conf", text);
        const Outcome theirs = Parse(file.Path(), false);
        const Outcome ours = Parse(file.Path(), true);
        // If the reference reader failed, its empty values would prove nothing, so the test stops
        // here.
        ASSERT_EQ(theirs.Error, "");
        EXPECT_EQ(ours.Error, "");
        EXPECT_EQ(ours.Values, theirs.Values);
    }
}

TEST(ConfigFile, TheShippedExampleIsReadAsBefore) {
    std::ifstream in(CHECK_CONF_EXAMPLE, std::ios::binary);
    ASSERT_TRUE(in) << CHECK_CONF_EXAMPLE;
    // Reading through stream buffer iterators takes every byte, blanks and line ends included,
    // which formatted input would skip.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ConfigFile file("rack-a.conf", text);
    const Outcome theirs = Parse(file.Path(), false);
    const Outcome ours = Parse(file.Path(), true);
    ASSERT_EQ(theirs.Error, "");
    ASSERT_EQ(ours.Error, "");
    EXPECT_EQ(ours.Values, theirs.Values);
    // These checks name the values themselves, so they would also notice if both readers came to
    // agree on something wrong.
    EXPECT_EQ(ours.Values.at("--slot"), (std::vector<std::string>{"2", "7"}));
    EXPECT_EQ(ours.Values.at("--sync"), (std::vector<std::string>{"SEC. UP"}));
    EXPECT_EQ(ours.Values.at("--metrics-listen"), (std::vector<std::string>{"127.0.0.1:9711"}));
    // Counts the distinct options set by the example. Adding or removing a key there means
    // changing this number.
    EXPECT_EQ(ours.Values.size(), 12u);
}

// Where CLI11's reader took a file otherwise than it is written.
TEST(ConfigFile, WhatCLI11MisreadIsReadAsWritten) {
    struct Case {
        std::string text;
        std::map<std::string, std::vector<std::string>> values;
    };
    // CLI11's reader cannot be the reference for these texts, so each case spells out the complete
    // map expected.
    const std::vector<Case> cases = {
        // A byte order mark (Windows editors write one) made the first key unknown.
        {"\xEF\xBB\xBFslot = 3\n", {{"--slot", {"3"}}}},
        // A # in quotes cut the value short.
        {"crate = \"RACK#2\"\n", {{"--crate", {"RACK#2"}}}},
        // Repeated, a key of several values adds up as the command line's repeats do.
        {"slot = 2\nsync = 3\nslot = 5\n", {{"--slot", {"2", "5"}}, {"--sync", {"3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ConfigFile file("rack.conf", c.text);
        const Outcome ours = Parse(file.Path(), true);
        EXPECT_EQ(ours.Error, "");
        EXPECT_EQ(ours.Values, c.values);
    }
}

TEST(ConfigFile, EachMistakeIsNamedAtItsLineInTheFilesForm) {
    struct Case {
        // An ending of .ini or .toml settles the form named in the message. With .conf the text
        // decides, so a quoted value makes the message say TOML and a bare word makes it say INI.
        std::string name;
        std::string text;
        std::string message; // after "PATH:"
    };
    // The number that opens a message is the line of the mistake, counting comments and blank
    // lines: "# rack", an empty line and then sync give 3. A list left open is reported where it
    // opens, even if the file goes on after it.
    const std::vector<Case> cases = {
        {"rack.conf", "server = \"127.0.0.1:40711\"\nsync = SEC. UP\n",
         "2: sync = SEC. UP: a value with blanks is quoted in TOML: sync = \"SEC. UP\""},
        {"rack.ini", "sync=SEC. UP\n",
         "1: sync = SEC. UP: a value with blanks is quoted in INI: sync = \"SEC. UP\""},
        {"rack.conf", "crate=EMU000001\nslot = 2 3\n",
         "2: slot = 2 3: a value with blanks is quoted in INI, and several values are a list: "
         "slot = [2, 3]"},
        {"rack.conf", "slot = 7\nsync = \"SEC. U\n",
         "2: sync: the quote \"SEC. U is not closed on its line (a TOML value in quotes ends on "
         "the line it starts)"},
        {"rack.conf", "watch = true\nexpectt = 3125\n",
         "2: unknown key expectt (TOML keys are the long options without their dashes); did you "
         "mean expect?"},
        {"rack.ini", "frobnicate=1\n",
         "1: unknown key frobnicate (INI keys are the long options without their dashes)"},
        {"rack.conf", "# rack\n\nsync = [3, 4]\n", "3: sync: takes one value, not a TOML list"},
        {"rack.conf", "sync = 3\nslot = 2\nsync = 4\n",
         "3: sync: given again (first at line 1); a TOML key is given once"},
        {"rack.conf", "watch = maybe\n", "1: watch: maybe is neither true nor false (INI)"},
        {"rack.toml", "watch = \"maybe\"\n", "1: watch: maybe is neither true nor false (TOML)"},
        {"rack.conf", "config = \"other.conf\"\n",
         "1: config: is given on the command line only, not in a TOML file"},
        {"rack.conf", "slot = [2, 3\nsync = 3\n",
         "1: slot: the list opened here is not closed with ] (TOML)"},
        {"rack.conf", "slot = [2 3]\n",
         "1: slot = 2 3: a value with blanks is quoted in TOML, and several values are a list: "
         "slot = [2, 3]"},
        {"rack.conf", "slot = [2, \"3\" 4]\n",
         "1: slot: the list's values are parted by commas: 4] (TOML)"},
        {"rack.conf", "slot = [2, 3,\n",
         "1: slot: the list opened here is not closed with ] (TOML)"},
        {"rack.conf", "slot = []\n", "1: slot: an empty TOML list; leave the key out instead"},
        {"rack.conf", "crate = \"A\" B\n",
         "1: crate: text after the quoted value: B (a TOML line is name = \"value\")"},
        {"rack.conf", "sync =\n", "1: sync: no value (a TOML line is name = value)"},
        {"rack.conf", "sync\n", "1: sync: no value (a TOML line is name = value)"},
        {"rack.conf", "= 3\n", "1: = 3: no name (a TOML line is name = value)"},
        {"rack.conf", "sync SEC. UP\n", "1: sync SEC. UP: no = (a TOML line is name = value)"},
        {"rack.conf", "slot = 2\n[rack-a]\nslot = 3\n",
         "2: [rack-a]: TOML tables are not read; the options go before any [table], or under "
         "[default]"},
        {"rack.ini", "[rack-a]\nslot=3\n",
         "1: [rack-a]: only [default] or no section is read (INI)"},
        {"rack.ini", "[default\n", "1: [default: a section's name ends with ] (INI)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ConfigFile file(c.name, c.text);
        const Outcome ours = Parse(file.Path(), true);
        // The whole message is compared, path included, so any change of wording in the reader has
        // to be made here too.
        EXPECT_EQ(ours.Error, file.Path() + ":" + c.message);
    }
}

TEST(ConfigFile, TheFormIsTheNamesEndingElseTheFirstLineThatTells) {
    struct Case {
        std::string name;
        std::string text;
        ConfigForm form;
    };
    // The first two cases show that the ending outranks the text and that its case does not
    // matter. In the others the first telling line wins: after "expect=3125", which settles
    // nothing, "crate=EMU000001" makes the file INI although a list follows. Where no line tells,
    // as in an empty file, the form is TOML.
    const std::vector<Case> cases = {
        {"rack.toml", "; a comment INI's way\ncrate=EMU000001\n", ConfigForm::Toml},
        {"RACK.INI", "crate = \"EMU000001\"\n", ConfigForm::Ini},
        {"rack.conf", "# rack\nexpect = 3125\nwatch = true\ncrate = \"EMU000001\"\n",
         ConfigForm::Toml},
        {"rack.conf", "expect = 3125\nslot = [2]\ncrate=EMU000001\n", ConfigForm::Toml},
        {"rack.conf", "expect=3125\ncrate=EMU000001\nslot = [2]\n", ConfigForm::Ini},
        {"rack.conf", "; rack\nslot = [2]\n", ConfigForm::Ini},
        {"rack.conf", "[default]\nslot = [2]\n", ConfigForm::Ini},
        {"rack.conf", "watch = 1\nexpect = 3125\n", ConfigForm::Toml},
        {"rack", "", ConfigForm::Toml},
    };
    for (const Case& c : cases) {
        // The form is worked out from the name and text alone, so no file has to be written.
        EXPECT_EQ(ConfigFormOf(c.name, c.text), c.form) << c.name << ": " << c.text;
    }
}

} // namespace

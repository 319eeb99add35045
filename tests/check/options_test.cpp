// The option texts a script passes: times, sync types by caption or index, server addresses,
// and what the command line makes of them.
#include "options.h"

#include <gtest/gtest.h>

namespace check {
namespace {

TEST(Options, Durations) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"30s", 30},          {"5m", 300},        {"1.5h", 5400},      {"250ms", 0.25},
        {"12", 12},           {" 2s ", 2},        {"0", std::nullopt}, {"-3s", std::nullopt},
        {"3x", std::nullopt}, {"", std::nullopt}, {"s", std::nullopt}, {"1e9h", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(ParseDuration(text), seconds) << text;
    }
}

TEST(Options, SyncTypesByCaptionInAnyCaseOrByIndex) {
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"NONE", 0},        {"start up", 1},      {"Start Down", 2},    {"SEC. UP", 3},
        {"sec. down", 4},   {"INT. START", 5},    {"int. sec", 6},      {"6", 6},
        {"0", 0},           {"7", std::nullopt},  {"-1", std::nullopt}, {"SEC UP", std::nullopt},
        {"", std::nullopt}, {"3a", std::nullopt},
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(ParseSyncType(text), type) << text;
    }
}

TEST(Options, ServerAddresses) {
    const auto local = ParseServer("127.0.0.1:40711");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->Address, 0x7F000001u);
    EXPECT_EQ(local->Port, 40711);
    EXPECT_EQ(ParseServer("localhost:5")->Address, 0x7F000001u);
    EXPECT_EQ(ParseServer("10.1.2.3:1")->Address, 0x0A010203u);
    for (const char* bad : {"127.0.0.1", "127.0.0.1:0", "127.0.0.1:65536", ":40711",
                            "host.example:1", "127.0.0.1:1x", "1.2.3:4"}) {
        EXPECT_FALSE(ParseServer(bad)) << bad;
    }
}

ParsedCommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "ltr11-synch-check");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(Options, DefaultsAreTheWindowsAndSlotsComeOnceEachInTheirOrder) {
    const ParsedCommandLine none = Parse({});
    ASSERT_TRUE(none.Parsed);
    EXPECT_EQ(none.Parsed->Channels, 1);
    EXPECT_EQ(none.Parsed->Prescaler, 64);
    EXPECT_EQ(none.Parsed->Divider, 74);
    EXPECT_EQ(none.Parsed->Skip, 5);
    EXPECT_DOUBLE_EQ(none.Parsed->DurationS, 30);
    EXPECT_FALSE(none.Parsed->SyncType);
    EXPECT_EQ(none.Parsed->OutputFormat, Format::Text);

    const ParsedCommandLine slots = Parse({"--slot", "7", "--slot", "2", "--slot", "7"});
    ASSERT_TRUE(slots.Parsed);
    EXPECT_EQ(slots.Parsed->Slots, (std::vector<std::int32_t>{7, 2}));
}

TEST(Options, EveryUsageErrorEndsWithStatusTwo) {
    for (const std::vector<const char*>& args :
         std::vector<std::vector<const char*>>{{"--slot"},
                                               {"--slot", "0"},
                                               {"--expect", "-1"},
                                               {"--skip", "-1"},
                                               {"--list", "--slot", "2"},
                                               {"--channels", "x"},
                                               {"--what"},
                                               {"stray"}}) {
        const ParsedCommandLine r = Parse(args);
        EXPECT_FALSE(r.Parsed) << args.front();
        EXPECT_EQ(r.ExitCode, 2) << args.front();
    }
}

} // namespace
} // namespace check

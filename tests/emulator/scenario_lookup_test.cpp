// --scenario NAME: a path that exists wins; a bare name finds a ready scenario in the installed
// folder, with or without ".json"; a path with a folder in it is never looked up elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../../emulator/src/scenario/scenario_lookup.h"

namespace {

namespace fs = std::filesystem;

class ScenarioLookup : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("scenario-lookup-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root_ / "installed");
        fs::create_directories(root_ / "here");
        write(root_ / "installed" / "steady.json");
        write(root_ / "installed" / "plain");
        write(root_ / "here" / "steady.json");
        previous_ = fs::current_path();
        fs::current_path(root_ / "here");
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    static void write(const fs::path& path) { std::ofstream(path) << "{}"; }

    fs::path root_;
    fs::path previous_;
};

TEST_F(ScenarioLookup, AnExistingPathWinsElseABareNameIsLookedUpInTheInstalledFolder) {
    const fs::path installed = root_ / "installed";
    struct Case {
        std::string given;
        std::optional<fs::path> found;
    };
    const std::vector<Case> cases = {
        {"steady.json", fs::path("steady.json")}, // in the working folder: as given
        {"steady", installed / "steady.json"},
        {"plain", installed / "plain"},
        {"missing", std::nullopt},
        {"sub/steady", std::nullopt}, // a folder named: no lookup elsewhere
        {(root_ / "nowhere" / "steady").string(), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crateemu::find_scenario(c.given, installed), c.found) << c.given;
    }
    fs::remove(root_ / "here" / "steady.json");
    EXPECT_EQ(crateemu::find_scenario("steady.json", installed), installed / "steady.json")
        << "with its ending too, once no file of that name is here";
}

} // namespace

namespace {

// A bare name found nowhere is answered with both places it was looked for, and the names the
// installed folder offers (only its .json files, as --scenario takes them).
TEST_F(ScenarioLookup, ANameFoundNowhereNamesTheFoldersAndTheReadyScenarios) {
    const fs::path installed = root_ / "installed";
    write(installed / "drift.json");
    fs::create_directories(installed / "old.json"); // a folder, not a scenario
    EXPECT_EQ(crateemu::ready_scenarios(installed), (std::vector<std::string>{"drift", "steady"}));
    EXPECT_EQ(crateemu::ready_scenarios(root_ / "nowhere"), std::nullopt);

    const std::string here = fs::current_path().string();
    EXPECT_EQ(crateemu::not_found_text("stedy", installed),
              "not found: no stedy in the working folder " + here +
                  ", nor stedy or stedy.json in " + installed.string() +
                  "; the ready scenarios there: drift, steady");
    EXPECT_EQ(crateemu::not_found_text("stedy", root_ / "nowhere"),
              "not found: no stedy in the working folder " + here +
                  ", nor stedy or stedy.json in " + (root_ / "nowhere").string() +
                  ", which does not exist (the ready scenarios are installed with the program; "
                  "give a scenario file's path instead)");
    EXPECT_EQ(crateemu::not_found_text("stedy", root_ / "here"),
              "not found: no stedy in the working folder " + here +
                  ", nor stedy or stedy.json in " + (root_ / "here").string() +
                  "; the ready scenarios there: steady");
    fs::remove(root_ / "here" / "steady.json");
    EXPECT_EQ(crateemu::not_found_text("x", root_ / "here"),
              "not found: no x in the working folder " + here + ", nor x or x.json in " +
                  (root_ / "here").string() + ", which holds no scenarios");
    // A path with a folder is the system's to explain.
    EXPECT_EQ(crateemu::not_found_text("sub/steady", installed), "");
}

} // namespace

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

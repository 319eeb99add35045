// Where `--scenario NAME` points: a path that exists is taken as it is; otherwise a bare name
// (no folder in it), with or without ".json", names one of the ready scenarios installed beside
// the program, so `--scenario steady` works from an installed emulator.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace crateemu {

// The installed scenarios' folder relative to the program's folder, as the build installs them.
std::filesystem::path installed_scenarios(const std::filesystem::path& program_folder);

// `given` when it exists; else, for a bare name, `name` or `name.json` in `installed`; else
// nullopt.
std::optional<std::filesystem::path> find_scenario(const std::string& given,
                                                   const std::filesystem::path& installed);

// The ready scenarios in `installed` by the names `--scenario` takes (files ending in ".json",
// without it), sorted; nullopt when there is no such folder.
std::optional<std::vector<std::string>> ready_scenarios(const std::filesystem::path& installed);

// For a bare name that find_scenario found nowhere: the folders it was looked for in and the
// names the installed one holds; empty for a path with a folder in it, which the system's own
// reason describes better.
std::string not_found_text(const std::string& given, const std::filesystem::path& installed);

} // namespace crateemu

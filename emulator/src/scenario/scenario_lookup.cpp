#include "scenario/scenario_lookup.h"

namespace crateemu {

namespace {

std::filesystem::path from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace

std::filesystem::path installed_scenarios(const std::filesystem::path& program_folder) {
    return (program_folder / from_utf8(CRATE_EMULATOR_SCENARIOS_FROM_BIN)).lexically_normal();
}

std::optional<std::filesystem::path> find_scenario(const std::string& given,
                                                   const std::filesystem::path& installed) {
    const std::filesystem::path path = from_utf8(given);
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        return path;
    }
    // Only a bare name is looked up: a path with a folder in it means that folder.
    if (given.empty() || path.has_parent_path() || installed.empty()) {
        return std::nullopt;
    }
    for (const std::filesystem::path& candidate :
         {installed / path, installed / from_utf8(given + ".json")}) {
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace crateemu

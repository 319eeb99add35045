/*
 * Turns what the user typed after the scenario option into a file path, and builds the error text
 * when that fails. Strings are treated as UTF-8 on the way in and out through two small
 * converters. The lookup and the error text share one idea of a bare name, and the error text
 * lists the installed folder through the same function that reports the ready names. Filesystem
 * queries about files and folders go through error codes.
 */
#include "scenario/scenario_lookup.h"

#include <algorithm>

namespace crateemu {

namespace {

// Going through u8string makes the bytes count as UTF-8 on every platform; a plain char string
// would be read in the native narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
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
    // The name as typed goes first: "steady" tries installed/steady, then installed/steady.json. A
    // folder of that name is passed over.
    for (const std::filesystem::path& candidate :
         {installed / path, installed / from_utf8(given + ".json")}) {
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ready_scenarios(const std::filesystem::path& installed) {
    std::error_code error;
    std::filesystem::directory_iterator entries(installed, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::filesystem::path& path = entry.path();
        // The match is case-sensitive, and a folder called x.json is left out.
        if (path.extension() == ".json" && entry.is_regular_file(error)) {
            names.push_back(to_utf8(path.stem()));
        }
    }
    // Directory iteration has no defined order, so sorting keeps the message stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string not_found_text(const std::string& given, const std::filesystem::path& installed) {
    const std::filesystem::path path = from_utf8(given);
    if (given.empty() || path.has_parent_path()) {
        return {};
    }
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    std::string text = "not found: no " + given + " in the working folder" +
                       (error ? std::string() : " " + to_utf8(here)) + ", nor " + given + " or " +
                       given + ".json in " + to_utf8(installed);
    const auto names = ready_scenarios(installed);
    if (!names) {
        return text + ", which does not exist (the ready scenarios are installed with the "
                      "program; give a scenario file's path instead)";
    }
    if (names->empty()) {
        return text + ", which holds no scenarios";
    }
    text += "; the ready scenarios there:";
    for (std::size_t i = 0; i < names->size(); ++i) {
        text += (i == 0 ? " " : ", ") + (*names)[i];
    }
    return text;
}

} // namespace crateemu

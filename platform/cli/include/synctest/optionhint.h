// The "did you mean" of the command-line programs: a mistyped option, on the command line or as
// a configuration file's key, is answered with the option it most likely meant.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace synctest::cli {

// Of `names` (each with its dashes, or none), the one a mistyped `given` most likely meant, or
// nullopt when none is close enough to be a typo rather than another word. Dashes and an
// "=value" on `given` are ignored.
std::optional<std::string> NearestOption(const std::string& given,
                                         const std::vector<std::string>& names);

// The long names of `app`'s options, each with its two dashes.
std::vector<std::string> LongOptionNames(const CLI::App& app);

// The first of `arguments` (without the program's name) that looks like a long option and is
// none, with the option it most likely meant: "--listne: unknown option; did you mean
// --listen?"; nullopt when the extras are plain arguments.
std::optional<std::string> UnknownOptionText(const CLI::App& app,
                                             const std::vector<std::string>& arguments);

} // namespace synctest::cli

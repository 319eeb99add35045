// The programs' configuration files (--config FILE), read by a reader of our own so that every
// mistake is reported at its line: "rack.conf:3: sync = SEC. UP: a value with blanks is quoted
// in TOML: sync = \"SEC. UP\"".
//
// What is read, in TOML or INI alike:
// - one option a line by its long name without the dashes, `name = value`; a switch alone on a
//   line is switched on;
// - comment lines starting with # or ;, and a # after a value (outside quotes);
// - no section, or [default];
// - a value: a word or number standing alone; text in double or single quotes, taken as it
//   stands (a backslash is a backslash, so Windows paths need no doubling); a list in brackets,
//   `slot = [2, 3]`, which may go on over several lines, or words with commas, `slot=2,3`;
//   a switch's true, false, 1, 0, yes, no, on or off.
// A value with blanks must be quoted; a key is given once, unless its option takes several
// values (the values then add up, as repeated options do on the command line).
//
// Whether a file is TOML or INI only changes how messages speak of it: a name ending in .toml
// is TOML and one ending in .ini is INI; any other name (rack.conf) is decided by its first line
// that tells the two apart: a ; comment, a [default] line or a value that is a bare word (not a
// number or a switch's value) is INI's, a quoted value or a list in brackets is TOML's. A file
// with no such line is called TOML.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace synctest::cli {

enum class ConfigForm { Toml, Ini };

ConfigForm ConfigFormOf(const std::string& file, std::string_view text);
const char* ConfigFormName(ConfigForm form);

// What the reader knows of a key: how its option takes values.
struct ConfigKey {
    bool Switch = false;      // a flag: one true or false
    bool Several = false;     // takes a list, or the key repeated
    bool Configurable = true; // false: only on the command line (--config, --help)
};

// The key's option, without its dashes; nullopt for a key no option has.
using ConfigKeyLookup = std::function<std::optional<ConfigKey>(const std::string& key)>;

struct ConfigEntry {
    std::string Key;
    std::vector<std::string> Values;
    std::size_t Line = 0; // of the key, from 1
};

// A configuration file's mistake, its message whole: "FILE:LINE: ...".
class ConfigFileError : public CLI::ConfigError {
public:
    explicit ConfigFileError(std::string message)
        : CLI::ConfigError(std::move(message), CLI::ExitCodes::ConfigError) {}
};

// The entries of `text`, read from `file` (named in messages); `names` are the keys a mistyped
// one may have meant. Throws ConfigFileError.
std::vector<ConfigEntry> ReadConfigText(std::string_view text, const std::string& file,
                                        const ConfigKeyLookup& lookup,
                                        const std::vector<std::string>& names);

// The reader in CLI11's place (app.config_formatter): the keys are `app`'s options.
class ConfigFileReader : public CLI::ConfigBase {
public:
    explicit ConfigFileReader(const CLI::App& app) : app_(app) {}
    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;

private:
    const CLI::App& app_;
    // CLI11 hands over the stream, not the name: the files of --config are read last first,
    // so the number of files read so far says which one this is.
    mutable std::size_t files_read_ = 0;
};

} // namespace synctest::cli

/*
 * Turns a configuration file's text into the parser's items, with messages worded for TOML or INI.
 * ConfigFileReader::from_config takes the whole stream, works out which file it is and calls
 * ReadConfigText with a lookup into the app's options. ReadConfigText first settles the form, then
 * goes line by line: it splits off the key, checks it against the lookup and leaves what follows
 * the = to a ValueReader, which may ask for further lines when a list is still open. Mistakes go
 * through Mistakes::At, which throws, so the first one ends the reading and no entries come back.
 */
#include "synctest/configfile.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>

#include "synctest/optionhint.h"

namespace synctest::cli {

namespace {

// A carriage return is not among them: Lines has already dropped the one before a line break.
constexpr std::string_view Blanks = " \t";

// A view into the caller's text, nothing copied, so that text must outlive it. The length runs
// from the first to the last character that is no blank: "  a b " starts at 2 and ends at 4, so 4
// - 2 + 1 = 3 characters are kept. Text of blanks alone gives an empty view, which callers test
// before they use front().
std::string_view Trim(std::string_view text) {
    const auto begin = text.find_first_not_of(Blanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(Blanks) - begin + 1);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The characters go in as unsigned char because std::tolower is undefined for negative values,
    // which bytes of UTF-8 letters are where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Only the text is lowered, so `end` must be given in lower case: "RACK.INI" ends with ".ini".
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

// The file's lines without their ends ("\n" or "\r\n") and without a byte order mark, which
// Windows editors put first.
std::vector<std::string_view> Lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// A rough test by characters, not a parse: it only helps ConfigFormOf to tell a number from a bare
// word. A sign alone is no number, since nothing is left after it.
bool IsNumber(std::string_view word) {
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        word.remove_prefix(1);
    }
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isdigit(c) || c == '.' || c == '_' || c == 'e' || c == 'E';
    });
}

// The flag's value is thrown away; only whether CLI11's conversion throws decides. Asking CLI11
// itself keeps the reader's idea of true and false the same as the command line's.
bool IsSwitchValue(std::string_view word) {
    try {
        CLI::detail::to_flag_value(std::string(word));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// One line's mistake, said the same way for every kind: "FILE:LINE: what".
class Mistakes {
public:
    Mistakes(const std::string& file, ConfigForm form) : file_(file), form_(ConfigFormName(form)) {}
    // Being [[noreturn]] matters to the callers: they go on after a failed check as if it had
    // held, for instance using an option they have just tested for nullopt.
    [[noreturn]] void At(std::size_t line, const std::string& what) const {
        throw ConfigFileError(file_ + ":" + std::to_string(line) + ": " + what);
    }
    const std::string& Form() const { return form_; }
    // "a TOML", "an INI"
    std::string AForm() const { return (form_ == "INI" ? "an " : "a ") + form_; }

private:
    // Held by reference, so the file's name must outlive this object; the form's name is a copy of
    // its own.
    const std::string& file_;
    std::string form_;
};

// A value's text after the '=' of a line: quoted, a list, or a bare word. `more` hands the
// following lines to a list that goes on past its line.
class ValueReader {
public:
    ValueReader(const Mistakes& mistakes, std::size_t line, const std::string& key)
        : mistakes_(mistakes), line_(line), key_(key) {}

    // Expects `text` trimmed, as its first character picks the kind of value. What comes back has
    // at least one element, because every path either adds a value or throws; ReadConfigText
    // relies on that when it looks at values.front().
    std::vector<std::string> Read(std::string_view text,
                                  const std::function<std::optional<std::string_view>()>& more) {
        if (text.empty()) {
            mistakes_.At(line_,
                         key_ + ": no value (" + mistakes_.AForm() + " line is name = value)");
        }
        if (text.front() == '[') {
            return List(text.substr(1), more);
        }
        if (text.front() == '"' || text.front() == '\'') {
            std::string_view rest;
            std::string value = Quoted(text, rest);
            rest = Trim(rest);
            // Only a comment may follow the closing quote. So "a", "b" without brackets is refused
            // here, and several quoted values have to be written as a list.
            if (!rest.empty() && rest.front() != '#') {
                mistakes_.At(line_, key_ + ": text after the quoted value: " + std::string(rest) +
                                        " (" + mistakes_.AForm() + " line is name = \"value\")");
            }
            return {std::move(value)};
        }
        // The comment is cut off before the commas are split, so a # always ends a bare value,
        // even inside a word: a#b reads as a. A value that must hold a # needs quotes.
        const std::string_view bare = Trim(text.substr(0, text.find('#')));
        std::vector<std::string> values;
        std::string_view rest = bare;
        for (;;) {
            const auto comma = rest.find(',');
            // Each part between commas must hold a word: "2,3" gives 2 and 3, while "2,,3" and
            // "2," end in Bare's "no value". A list in brackets is more lenient and skips spare
            // commas.
            values.push_back(Bare(Trim(rest.substr(0, comma)), bare));
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
        return values;
    }

    // Set by Read when the value took lines after its own.
    std::size_t LinesTaken() const { return taken_; }
    bool Several() const { return several_; }

private:
    // A quoted value, taken as it stands; `rest` is what follows its closing quote.
    std::string Quoted(std::string_view text, std::string_view& rest) const {
        const char quote = text.front();
        // The search is for the same kind of quote that opened the value, so "it's" in double
        // quotes is whole. Nothing escapes a quote. An empty pair of quotes has end = 1 and gives
        // an empty string, which counts as a value.
        const auto end = text.find(quote, 1);
        if (end == std::string_view::npos) {
            mistakes_.At(line_, key_ + ": the quote " + std::string(text) +
                                    " is not closed on its line (" + mistakes_.AForm() +
                                    " value in quotes ends on the line it starts)");
        }
        rest = text.substr(end + 1);
        return std::string(text.substr(1, end - 1));
    }

    // A word of a bare value or of a list: no blanks in it.
    std::string Bare(std::string_view word, std::string_view whole) const {
        if (word.empty()) {
            mistakes_.At(line_,
                         key_ + ": no value (" + mistakes_.AForm() + " line is name = value)");
        }
        // `whole` is what the advice shows, not just the offending word: for a bare value it is
        // everything before the comment, so the suggested line can be copied as it is.
        if (word.find_first_of(Blanks) != std::string_view::npos) {
            Unquoted(whole);
        }
        return std::string(word);
    }

    [[noreturn]] void Unquoted(std::string_view whole) const {
        const std::string shown = key_ + " = " + std::string(whole);
        if (several_wanted_) {
            mistakes_.At(line_, shown + ": a value with blanks is quoted in " + mistakes_.Form() +
                                    ", and several values are a list: " + key_ + " = [" +
                                    Listed(whole) + "]");
        }
        mistakes_.At(line_, shown + ": a value with blanks is quoted in " + mistakes_.Form() +
                                ": " + key_ + " = \"" + std::string(whole) + "\"");
    }

    // "2 3" as "2, 3", for the advice on a list.
    static std::string Listed(std::string_view whole) {
        std::string out;
        bool blank = false;
        // A run of blanks and commas becomes one separator, written only when another character
        // follows, so none is left at the start or the end: "2,  3 " gives "2, 3".
        for (const char c : whole) {
            if (c == ' ' || c == '\t' || c == ',') {
                blank = true;
                continue;
            }
            if (blank && !out.empty()) {
                out += ", ";
            }
            blank = false;
            out += c;
        }
        return out;
    }

    // `text` starts after the opening bracket and shrinks from the front on each round: a
    // separator, a value or a whole line is used up, until ] ends the loop. Mistakes are reported
    // at the key's line, even when they are found on a later one.
    std::vector<std::string> List(std::string_view text,
                                  const std::function<std::optional<std::string_view>()>& more) {
        several_ = true;
        std::vector<std::string> values;
        for (;;) {
            text = Trim(text);
            if (text.empty() || text.front() == '#') {
                // The list goes on on the next line.
                const auto next = more();
                // A line of its own (name = value) says the list was left open.
                if (!next || next->find('=') != std::string_view::npos) {
                    mistakes_.At(line_, key_ + ": the list opened here is not closed with ] (" +
                                            mistakes_.Form() + ")");
                }
                // Counted only once the line is accepted; a refused line has thrown above. The
                // count therefore matches the lines `more` has handed over, which the caller needs
                // to go on after the list.
                ++taken_;
                text = *next;
                continue;
            }
            if (text.front() == ']') {
                const std::string_view rest = Trim(text.substr(1));
                if (!rest.empty() && rest.front() != '#') {
                    mistakes_.At(line_, key_ + ": text after the list: " + std::string(rest) +
                                            " (" + mistakes_.Form() + ")");
                }
                break;
            }
            if (text.front() == ',') {
                text.remove_prefix(1);
                continue;
            }
            if (text.front() == '"' || text.front() == '\'') {
                std::string_view rest;
                values.push_back(Quoted(text, rest));
                text = rest;
            } else {
                // The word is never empty here: the text is trimmed and its first character is
                // none of the three that end a word. The # is left in place, so the next round
                // sees the comment and moves on to the next line.
                const auto end = text.find_first_of(",]#");
                const std::string_view word = Trim(text.substr(0, end));
                values.push_back(Bare(word, word));
                text = end == std::string_view::npos ? std::string_view() : text.substr(end);
            }
            text = Trim(text);
            // This catches a quoted value with something right behind it, such as ["a" "b"]. A
            // bare word has already run up to a comma, a bracket, a # or the end of the line.
            if (!text.empty() && text.front() != ',' && text.front() != ']' &&
                text.front() != '#') {
                mistakes_.At(line_, key_ + ": the list's values are parted by commas: " +
                                        std::string(text) + " (" + mistakes_.Form() + ")");
            }
        }
        // Both [] and [,] come here, since commas add no value.
        if (values.empty()) {
            mistakes_.At(line_, key_ + ": an empty " + mistakes_.Form() +
                                    " list; leave the key out instead");
        }
        return values;
    }

public:
    // Whether the option takes several values, for the advice on a value with blanks.
    void WantsSeveral(bool several) { several_wanted_ = several; }

private:
    // The mistakes and the key are referred to, not copied, so both must outlive the reader.
    // ReadConfigText moves its key into the entry only after the reader is gone.
    const Mistakes& mistakes_;
    std::size_t line_;
    const std::string& key_;
    std::size_t taken_ = 0;
    bool several_ = false;
    bool several_wanted_ = false;
};

} // namespace

const char* ConfigFormName(ConfigForm form) {
    return form == ConfigForm::Ini ? "INI" : "TOML";
}

ConfigForm ConfigFormOf(const std::string& file, std::string_view text) {
    if (EndsWith(file, ".toml")) {
        return ConfigForm::Toml;
    }
    if (EndsWith(file, ".ini")) {
        return ConfigForm::Ini;
    }
    // The first telling line decides and the rest is not looked at. A line such as "port = 5000"
    // or "quiet = yes" could be either form and is passed over; "sync = SEC" makes the file INI,
    // and "slot = [2, 3]" makes it TOML.
    for (const std::string_view raw : Lines(text)) {
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == ';' || Lower(line) == "[default]") {
            return ConfigForm::Ini;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view value = Trim(line.substr(equals + 1));
        if (value.empty()) {
            continue;
        }
        if (value.front() == '"' || value.front() == '\'' || value.front() == '[') {
            return ConfigForm::Toml;
        }
        // Only the first word of a bare value is judged, so "slot = 2,3" counts as a number and
        // leaves the question open.
        const std::string_view word = Trim(value.substr(0, value.find_first_of("#,")));
        if (!word.empty() && !IsNumber(word) && !IsSwitchValue(word)) {
            return ConfigForm::Ini;
        }
    }
    return ConfigForm::Toml;
}

std::vector<ConfigEntry> ReadConfigText(std::string_view text, const std::string& file,
                                        const ConfigKeyLookup& lookup,
                                        const std::vector<std::string>& names) {
    const Mistakes mistakes(file, ConfigFormOf(file, text));
    const std::string& form = mistakes.Form();
    const std::string a_form = mistakes.AForm();
    const std::vector<std::string_view> lines = Lines(text);
    std::vector<ConfigEntry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::string_view header = Trim(line.substr(0, line.find('#')));
            // The header starts with [, so it is not empty and back() is valid. Once it is known
            // to end with ] too, it has at least two characters and size() - 2 below cannot wrap
            // around.
            if (header.back() != ']') {
                mistakes.At(number,
                            std::string(header) + ": a section's name ends with ] (" + form + ")");
            }
            std::string_view name = Trim(header.substr(1, header.size() - 2));
            if (Lower(name) != "default") {
                mistakes.At(number,
                            std::string(header) +
                                (form == "INI" ? ": only [default] or no section is read (INI)"
                                               : ": TOML tables are not read; the options go "
                                                 "before any [table], or under [default]"));
            }
            continue;
        }
        // The first = parts key from value, so a value may hold more of them: "path = a=b" has the
        // value a=b.
        const auto equals = line.find('=');
        std::string key(Trim(line.substr(0, equals)));
        // With no = the whole line became the key, so a comment after a lone switch is still on
        // it: "quiet # note" is cut to quiet.
        if (equals == std::string_view::npos) {
            key = std::string(Trim(key.substr(0, key.find('#'))));
        }
        if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') &&
            key.back() == key.front()) {
            key = key.substr(1, key.size() - 2);
        }
        // The command line's spelling is taken too: "--slot = 2".
        key.erase(0, std::min(key.find_first_not_of('-'), key.size()));
        // Reached by "= 2" as well as by a key of dashes alone, where find_first_not_of gives npos
        // and the std::min above turns that into erasing the whole key.
        if (key.empty()) {
            mistakes.At(number,
                        std::string(line) + ": no name (" + a_form + " line is name = value)");
        }
        // Tested before the lookup, so that "sync SEC" is told about the missing = and not about
        // an unknown key "sync SEC".
        if (equals == std::string_view::npos && key.find_first_of(Blanks) != std::string::npos) {
            mistakes.At(number, std::string(line) + ": no = (" + a_form + " line is name = value)");
        }
        const std::optional<ConfigKey> option = lookup(key);
        if (!option) {
            const auto nearest = NearestOption(key, names);
            std::string bare_nearest = nearest.value_or("");
            // The names may carry dashes, but a key in the file is written without them, so the
            // suggestion drops them.
            bare_nearest.erase(0,
                               std::min(bare_nearest.find_first_not_of('-'), bare_nearest.size()));
            mistakes.At(number, "unknown key " + key + " (" + form +
                                    " keys are the long options without their dashes)" +
                                    (nearest ? "; did you mean " + bare_nearest + "?" : ""));
        }
        if (!option->Configurable) {
            mistakes.At(number,
                        key + ": is given on the command line only, not in " + a_form + " file");
        }
        std::vector<std::string> values;
        if (equals == std::string_view::npos) {
            if (!option->Switch) {
                mistakes.At(number, key + ": no value (" + a_form + " line is name = value)");
            }
            values = {"true"};
        } else {
            ValueReader reader(mistakes, number, key);
            reader.WantsSeveral(option->Several);
            // `next` is the lambda's own position, apart from `i`, which must keep pointing at the
            // key's line until the value is complete.
            std::size_t next = i + 1;
            values = reader.Read(Trim(line.substr(equals + 1)),
                                 [&]() -> std::optional<std::string_view> {
                                     if (next >= lines.size()) {
                                         return std::nullopt;
                                     }
                                     return lines[next++];
                                 });
            // Skips the lines the list has used, which would otherwise be read as keys. With the
            // key at index 4 and two more lines taken, i becomes 6 and the loop goes on at 7.
            i += reader.LinesTaken();
            if (values.size() > 1 && !option->Several) {
                mistakes.At(number, key + ": takes one value, not a " + form + " list");
            }
        }
        if (option->Switch && !IsSwitchValue(values.front())) {
            mistakes.At(number,
                        key + ": " + values.front() + " is neither true nor false (" + form + ")");
        }
        const auto earlier = std::find_if(entries.begin(), entries.end(),
                                          [&](const ConfigEntry& e) { return e.Key == key; });
        if (earlier != entries.end()) {
            if (!option->Several) {
                mistakes.At(number, key + ": given again (first at line " +
                                        std::to_string(earlier->Line) + "); " + a_form +
                                        " key is given once");
            }
            earlier->Values.insert(earlier->Values.end(), values.begin(), values.end());
            continue;
        }
        entries.push_back({std::move(key), std::move(values), number});
    }
    return entries;
}

std::vector<CLI::ConfigItem> ConfigFileReader::from_config(std::istream& input) const {
    const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    std::string file;
    if (const CLI::Option* config = app_.get_config_ptr()) {
        const std::vector<std::string>& given = config->results();
        if (files_read_ < given.size()) {
            // Counts back from the end: with a.conf and b.conf given, the first call takes index 2
            // - 1 - 0 = 1, b.conf, and the second index 0, a.conf. The count is never reset, so
            // one reader serves one parse of the command line.
            file = given[given.size() - 1 - files_read_];
        }
    }
    // Raised before the text is parsed, so a file whose reading throws is counted as well.
    ++files_read_;
    const auto lookup = [this](const std::string& key) -> std::optional<ConfigKey> {
        // Long names are tried first; a single letter may also be a short option, so "q = true"
        // finds -q when there is no --q.
        const CLI::Option* option = app_.get_option_no_throw("--" + key);
        if (option == nullptr && key.size() == 1) {
            option = app_.get_option_no_throw("-" + key);
        }
        if (option == nullptr) {
            return std::nullopt;
        }
        // An option that can be given with no value at all counts as a switch, and one that can
        // hold more than one item takes lists and repeated keys.
        return ConfigKey{option->get_expected_min() == 0, option->get_items_expected_max() > 1,
                         option->get_configurable()};
    };
    std::vector<CLI::ConfigItem> items;
    for (ConfigEntry& entry : ReadConfigText(text, file, lookup, LongOptionNames(app_))) {
        // Only the name and the inputs are filled in. The item's parents stay empty, which to
        // CLI11 means an option of the app itself and not of a subcommand.
        CLI::ConfigItem item;
        item.name = std::move(entry.Key);
        item.inputs = std::move(entry.Values);
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace synctest::cli

/*
 * Builds the help text of a CLI11 command line: usage, description, positionals, option groups,
 * subcommands and footer, in that order. Option lines, whether in a group or an expanded
 * subcommand, come from one function that joins the names, the value and the wrapped description.
 * The pieces end their own lines, and a group or expanded subcommand begins with a newline, so
 * callers can simply append them.
 */
#include "synctest/helpformatter.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "synctest/textwrap.h"

namespace synctest::cli {

namespace {

// The options of `set`, by name, so the text is the same from run to run.
template <typename Set>
std::string NameList(const Set& set) {
    std::vector<std::string> names;
    for (const CLI::Option* option : set) {
        names.push_back(option->get_name(false, false));
    }
    // The set holds pointers, so its own order would follow memory addresses. Three names a, b and
    // c give "a, b or c".
    std::sort(names.begin(), names.end());
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

// A footer line that starts with blanks is an item of a list: its continuation lines are
// indented past the item's first word (an exit status, say), so the list stays readable.
std::string WrapFooterLine(const std::string& line) {
    const std::size_t lead = line.find_first_not_of(' ');
    if (lead == std::string::npos) {
        return {};
    }
    // For "  2  Usage error" lead is 2, the word ends at 3 and the text starts at 5, so later
    // lines are indented by 5. An item of one word hangs at lead itself, and a line without
    // leading blanks at 0.
    std::size_t hang = lead;
    if (lead > 0) {
        const std::size_t word_end = line.find(' ', lead);
        const std::size_t next = word_end == std::string::npos
                                     ? std::string::npos
                                     : line.find_first_not_of(' ', word_end);
        hang = next == std::string::npos ? lead : next;
    }
    // The prefix is copied as it is, since Wrap would fold its runs of blanks.
    return line.substr(0, hang) + Wrap(line.substr(hang), hang, HelpWidth);
}

} // namespace

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    if (mode == CLI::AppFormatMode::Sub) {
        return make_expanded(app);
    }
    std::string out = make_usage(app, name);
    out += make_description(app);
    out += make_positionals(app);
    out += make_shown_groups(app, mode);
    out += make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) {
        out += '\n' + footer;
    }
    return out;
}

// With options, a required "file" and an optional, repeatable "extra", the line reads "Usage: name
// [OPTION]... FILE [EXTRA...]".
std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string out = "Usage: " + name;
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty()) {
        out += " [OPTION]...";
    }
    for (const CLI::Option* positional :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        std::string item = positional->get_name(true, false);
        // The lambda takes an unsigned char because toupper has undefined behaviour for a negative
        // char.
        std::transform(item.begin(), item.end(), item.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (positional->get_expected_max() > 1) {
            item += "...";
        }
        out += ' ' + (positional->get_required() ? item : "[" + item + "]");
    }
    // CLI11 keeps option groups as nameless subcommands; they are nothing to type, so they must
    // not make a COMMAND appear.
    const auto named = app->get_subcommands(
        [](const CLI::App* sub) { return !sub->get_disabled() && !sub->get_name().empty(); });
    if (!named.empty()) {
        out += app->get_require_subcommand_min() == 0 ? " [COMMAND]" : " COMMAND";
    }
    return out + '\n';
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    const std::string& text = app->get_description();
    return text.empty() ? std::string() : Wrap(text, 0, HelpWidth) + '\n';
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    const std::string& footer = app->get_footer();
    if (footer.empty()) {
        return {};
    }
    std::string out;
    std::size_t start = 0;
    // start may equal the size, so the empty line after a final newline is kept: "a\n" becomes
    // "a\n\n".
    while (start <= footer.size()) {
        const std::size_t end = std::min(footer.find('\n', start), footer.size());
        out += WrapFooterLine(footer.substr(start, end - start)) + '\n';
        if (end == footer.size()) {
            break;
        }
        start = end + 1;
    }
    return out;
}

// The groups shown, one blank line between them: a hidden option's nameless group is none, and
// leaves no blank line of its own (CLI11's own layout adds one when it comes last).
std::string HelpFormatter::make_shown_groups(const CLI::App* app, CLI::AppFormatMode mode) const {
    std::string out;
    bool first = true;
    for (const std::string& group : app->get_groups()) {
        // Positionals are filtered out, as make_help lists them separately.
        const std::vector<const CLI::Option*> options =
            app->get_options([app, mode, &group](const CLI::Option* option) {
                return option->get_group() == group && option->nonpositional() &&
                       (mode != CLI::AppFormatMode::Sub ||
                        (app->get_help_ptr() != option && app->get_help_all_ptr() != option));
            });
        if (group.empty() || options.empty()) {
            continue;
        }
        out += (first ? "" : "\n") + make_group(group, false, options);
        first = false;
    }
    return out;
}

std::string HelpFormatter::make_group(std::string group, bool is_positional,
                                      std::vector<const CLI::Option*> opts) const {
    std::string out = '\n' + group + ":\n";
    for (const CLI::Option* opt : opts) {
        out += make_option(opt, is_positional);
    }
    return out;
}

// An option group (CLI11's nameless subcommand) reads as one more heading with its options,
// not as "[Option Group: ...]".
std::string HelpFormatter::make_expanded(const CLI::App* sub) const {
    std::string heading = sub->get_name().empty() ? sub->get_group() : sub->get_name();
    std::string out = '\n' + heading + ":\n";
    if (!sub->get_description().empty()) {
        out += Wrap(sub->get_description(), 0, HelpWidth) + '\n';
    }
    for (const CLI::Option* opt : sub->get_options()) {
        // A group inherits the help flag, which the main list has already.
        if (opt->nonpositional() && opt != sub->get_help_ptr() && opt != sub->get_help_all_ptr()) {
            out += make_option(opt, false);
        }
    }
    // The empty filter returns each nested subcommand; get_subcommands without an argument would
    // return just those parsed from the command line.
    for (const CLI::App* nested : sub->get_subcommands({})) {
        out += make_expanded(nested);
    }
    return out;
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool is_positional) const {
    std::string head = "  " + make_option_name(opt, is_positional);
    if (!is_positional) {
        head += make_option_opts(opt);
    }
    const std::string desc = make_option_desc(opt);
    if (desc.empty()) {
        return head + '\n';
    }
    // A name too long for its column gets the description on the next line.
    if (head.size() + 2 > DescriptionColumn) {
        head += '\n' + std::string(DescriptionColumn, ' ');
    } else {
        // The test above leaves at least two blanks here: a head of DescriptionColumn - 2
        // characters still fits, one more does not.
        head += std::string(DescriptionColumn - head.size(), ' ');
    }
    // Either branch has brought the text to DescriptionColumn, which Wrap takes as its starting
    // column and as the indent of later lines; the two must agree.
    return head + Wrap(desc, DescriptionColumn, HelpWidth) + '\n';
}

std::string HelpFormatter::make_option_name(const CLI::Option* opt, bool is_positional) const {
    if (is_positional) {
        return opt->get_name(true, false);
    }
    std::string shorts;
    for (const std::string& s : opt->get_snames()) {
        shorts += "-" + s + ", ";
    }
    std::string longs;
    for (const std::string& l : opt->get_lnames()) {
        longs += (longs.empty() ? "--" : ", --") + l;
    }
    if (longs.empty()) {
        // Without a long name the last separator is cut, so "-q, " becomes "-q".
        return shorts.substr(0, shorts.size() - 2);
    }
    // Long names line up whether or not a short one comes first ("-q, " is four columns).
    return (shorts.empty() ? std::string(4, ' ') : shorts) + longs;
}

// The value is joined the way it is typed: "--output=FILE" after a long name, "-o FILE" when there
// are just short ones.
std::string HelpFormatter::make_option_opts(const CLI::Option* opt) const {
    if (opt->get_expected_max() == 0) { // a flag
        return {};
    }
    const std::string& text = opt->get_option_text();
    const std::string value = text.empty() ? "VALUE" : text;
    return (opt->get_lnames().empty() ? " " : "=") + value;
}

// The limits are read from the option itself, so the help follows what the parser enforces, as in
// "Write a log; needs --output; not with --quiet".
std::string HelpFormatter::make_option_desc(const CLI::Option* opt) const {
    std::string desc = opt->get_description();
    if (!opt->get_needs().empty()) {
        desc += "; needs " + NameList(opt->get_needs());
    }
    if (!opt->get_excludes().empty()) {
        desc += "; not with " + NameList(opt->get_excludes());
    }
    if (!opt->get_envname().empty()) {
        desc += "; default from the environment variable " + opt->get_envname();
    }
    return desc;
}

// Call this before adding subcommands: CLI11 copies the formatter and the help flag into a
// subcommand when it is added, so earlier ones keep what they had.
void ConfigureHelp(CLI::App& app, const std::string& version_line) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag("-h,--help", "Display this help and exit");
    app.set_version_flag("--version", version_line, "Output version information and exit");
}

} // namespace synctest::cli

#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace synctest::cli {

// The width --help is laid out for: a terminal's 80 columns less the last, which some
// terminals wrap at.
inline constexpr std::size_t HelpWidth = 79;
// Where option descriptions start.
inline constexpr std::size_t DescriptionColumn = 30;

// --help the GNU way, so that it reads well on a terminal and help2man turns it into a clean
// page: "Usage: NAME [OPTION]..." first, then the description, options as "-q, --quiet" and
// "    --listen=HOST:PORT" with their descriptions wrapped in a column, option groups under
// their own heading. Nothing of the parser's notation reaches the text: no type names or
// validator ranges (an option's value is named by its option_text, else VALUE), and the
// options an option needs or excludes are said in words.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_footer(const CLI::App* app) const override;
    // In place of CLI11's make_groups, which is not virtual.
    std::string make_shown_groups(const CLI::App* app, CLI::AppFormatMode mode) const;
    std::string make_group(std::string group, bool is_positional,
                           std::vector<const CLI::Option*> opts) const override;
    std::string make_expanded(const CLI::App* sub) const override;
    std::string make_option(const CLI::Option* opt, bool is_positional) const override;
    std::string make_option_name(const CLI::Option* opt, bool is_positional) const override;
    std::string make_option_opts(const CLI::Option* opt) const override;
    std::string make_option_desc(const CLI::Option* opt) const override;
};

// The settings both programs share: the formatter above, -h/--help and --version (printing
// `version_line`) with the GNU wording.
void ConfigureHelp(CLI::App& app, const std::string& version_line);

} // namespace synctest::cli

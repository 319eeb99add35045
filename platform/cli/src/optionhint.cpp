/*
 * Finds the first unknown long option among the arguments and words an error with the nearest
 * known name, if there is one. Names are compared by edit distance without their leading dashes.
 * When none is near enough, a word that begins exactly one option suggests that option.
 */
#include "synctest/optionhint.h"

#include <algorithm>
#include <string_view>

namespace synctest::cli {

namespace {

// Insertions, deletions, substitutions and swaps of two neighbours, the slips of typing.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of `a` and the first j of `b`;
    // against an empty text it is the other one's length.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)});
            // Swapped neighbours cost one slip instead of two: "qiuet" against "quiet" gives
            // d[3][3] = d[1][1] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string_view Bare(std::string_view name) {
    while (!name.empty() && name.front() == '-') {
        name.remove_prefix(1);
    }
    return name;
}

} // namespace

std::optional<std::string> NearestOption(const std::string& given,
                                         const std::vector<std::string>& names) {
    const std::string_view word = Bare(std::string_view(given).substr(0, given.find('=')));
    if (word.size() < 2) {
        return std::nullopt; // a single letter is as near to every other one
    }
    std::optional<std::string> best;
    std::size_t best_distance = 0;
    std::vector<std::string> extending; // options the word begins, cut short
    for (const std::string& name : names) {
        const std::string_view bare = Bare(name);
        if (bare.size() < 2) {
            continue;
        }
        if (word.size() >= 3 && bare.size() > word.size() && bare.substr(0, word.size()) == word) {
            extending.push_back(name);
        }
        const std::size_t distance = EditDistance(word, bare);
        // The strict comparison keeps the first of equally near names, so the order of `names`
        // decides. best_distance has no meaning until best is set.
        if (!best || distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    // Two slips in a word of six or more, one in a shorter one; beyond that it is another word.
    const std::size_t allowed = word.size() >= 6 ? 2 : 1;
    if (best && best_distance <= allowed) {
        return best;
    }
    // "--verb" is 3 away from "--verbose" with 1 allowed, yet begins it. "--out" begins both
    // "--output" and "--outline", so it gets no hint.
    if (extending.size() == 1) {
        return extending.front();
    }
    return std::nullopt;
}

std::vector<std::string> LongOptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

std::optional<std::string> UnknownOptionText(const CLI::App& app,
                                             const std::vector<std::string>& arguments) {
    const std::vector<std::string> names = LongOptionNames(app);
    for (const std::string& arg : arguments) {
        if (arg == "--") {
            break; // the rest are arguments, whatever they look like
        }
        // Short options and plain arguments are passed over.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            continue;
        }
        // "--colour=red" is looked up and reported as "--colour", without its value.
        const std::string name = arg.substr(0, arg.find('='));
        if (app.get_option_no_throw(name) != nullptr) {
            continue;
        }
        const auto nearest = NearestOption(name, names);
        return name + ": unknown option" + (nearest ? "; did you mean " + *nearest + "?" : "");
    }
    return std::nullopt;
}

} // namespace synctest::cli

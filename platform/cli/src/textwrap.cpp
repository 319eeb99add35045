/*
 * Folds text to a width at its blanks while keeping its own line breaks. Each input line is split
 * into words, which lose their original spacing, and the words are laid out again.
 */
#include "synctest/textwrap.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace synctest::cli {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace

// Wrap("aa bb cc", 2, 7) moves column from 2 to 4 to 7; "cc" would reach 10, so it goes on a new
// line after two blanks. Empty text gives an empty result.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t width) {
    const std::string margin(indent, ' ');
    std::string out;
    std::size_t start = 0;
    bool first_line = true;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string> words = Words(text.substr(start, end - start));
        if (!first_line) {
            out += '\n';
        }
        // The first line of the text starts where the caller left off, at `indent`.
        std::size_t column = indent;
        bool line_empty = true;
        if (!first_line && !words.empty()) {
            out += margin;
        }
        for (const std::string& word : words) {
            // An empty line takes a word of any length, so one wider than the room stands uncut.
            if (!line_empty && column + 1 + word.size() > width) {
                out += '\n' + margin;
                column = indent;
                line_empty = true;
            }
            if (!line_empty) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
            line_empty = false;
        }
        first_line = false;
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    return out;
}

} // namespace synctest::cli

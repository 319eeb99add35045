#pragma once

#include <cstddef>
#include <string>

namespace synctest::cli {

// `text` broken at blanks into lines of at most `width` columns, every line but the first
// starting with `indent` blanks (the first is assumed to start there already). A word longer
// than a line stands alone, unbroken. Line breaks in `text` are kept. No line ends in a blank,
// and the result ends without a line break.
std::string Wrap(const std::string& text, std::size_t indent, std::size_t width);

} // namespace synctest::cli

#include "run/progressrewrite.h"

#include <algorithm>

namespace check {

namespace {

// A column for each character: the progress line holds no wide or combining ones.
std::size_t Columns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

std::string ProgressRewrite::Show(const std::string& text) {
    if (erases_) {
        return "\r" + text + "\x1b[K";
    }
    const std::size_t columns = Columns(text);
    std::string out = "\r" + text;
    if (columns < columns_) {
        out.append(columns_ - columns, ' ');
    }
    columns_ = columns;
    return out;
}

std::string ProgressRewrite::Clear() {
    if (erases_) {
        return "\r\x1b[K";
    }
    std::string out = "\r" + std::string(columns_, ' ') + "\r";
    columns_ = 0;
    return out;
}

} // namespace check

/*
 * Changes case by shifting only the letters A to Z or a to z, leaving other bytes, including those
 * of UTF-8 sequences, as they are.
 */
#include "report/asciitext.h"

namespace check {

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    // The length test must come first: otherwise the subtraction would wrap below zero.
    return text.size() >= end.size() &&
           AsciiLower(std::string(text.substr(text.size() - end.size()))) ==
               AsciiLower(std::string(end));
}

} // namespace check

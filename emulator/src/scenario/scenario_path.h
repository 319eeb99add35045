// A position in a scenario document, for messages: crates[0].slots."17"
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <utility>

namespace crateemu {

class ScenarioPath {
public:
    explicit ScenarioPath(std::string text = {}) : text_(std::move(text)) {}

    // Keys that are not plain identifiers are quoted, so a slot "17" reads as one.
    ScenarioPath key(const std::string& k) const {
        const bool plain = !k.empty() &&
                           (std::isalpha(static_cast<unsigned char>(k[0])) || k[0] == '_') &&
                           std::all_of(k.begin(), k.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                           });
        std::string sep = text_.empty() ? "" : ".";
        return ScenarioPath(text_ + sep + (plain ? k : "\"" + k + "\""));
    }
    ScenarioPath index(std::size_t i) const {
        return ScenarioPath(text_ + "[" + std::to_string(i) + "]");
    }
    const std::string& text() const { return text_; }
    // What messages print: the path, or that the fault is in the document as a whole.
    std::string where() const { return text_.empty() ? "(top level)" : text_; }

private:
    std::string text_;
};

} // namespace crateemu

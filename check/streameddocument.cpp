/*
 * Lets a JSON document contain long arrays that are produced only while it is written. Array
 * stores a producer and returns a placeholder string for the caller to put into the document;
 * Write prints the document and runs the producer where its placeholder stands, while Whole builds
 * the same arrays in memory. A placeholder carries an index into arrays_, so it is meaningful only
 * to the object that issued it.
 */
#include "streameddocument.h"

#include <string>
#include <string_view>

#include "report.h"

namespace check {

namespace {

// The text of the array placeholder: a string no document of ours holds otherwise.
constexpr std::string_view Tag = "\x01streamed array ";

std::string Placeholder(std::size_t index) {
    return std::string(Tag) + std::to_string(index);
}

// How nlohmann prints the placeholder: its control character escaped.
constexpr std::string_view Printed = "\"\\u0001streamed array ";

// Walks objects and arrays down to their strings. An array put in is not searched in turn, so a
// placeholder inside a produced element stays as it is.
void Replace(nlohmann::ordered_json& value, const std::vector<nlohmann::ordered_json>& arrays) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.rfind(Tag, 0) == 0) {
            // The index is parsed before the assignment destroys the string that `text` refers to;
            // `text` must not be used afterwards.
            value = arrays[std::stoul(text.substr(Tag.size()))];
        }
        return;
    }
    if (value.is_structured()) {
        for (auto& child : value) {
            Replace(child, arrays);
        }
    }
}

} // namespace

nlohmann::ordered_json StreamedDocument::Array(Elements elements) {
    arrays_.push_back(std::move(elements));
    return Placeholder(arrays_.size() - 1);
}

void StreamedDocument::Write(std::ostream& out, const nlohmann::ordered_json& document) const {
    const std::string text = DocumentText(document);
    std::size_t done = 0;
    // The search resumes in the printed document after the last placeholder, never in the elements
    // written out.
    for (auto at = text.find(Printed); at != std::string::npos; at = text.find(Printed, done)) {
        const auto number = at + Printed.size();
        const auto end = text.find('"', number);
        const std::size_t index = std::stoul(text.substr(number, end - number));
        // The line the placeholder stands on gives the array's depth.
        const auto line = text.rfind('\n', at);
        // For a line indented by 2 the elements go at 4 and the closing bracket at 2. With no
        // newline before the placeholder, npos + 1 wraps to 0 and the count starts at the
        // beginning of the text.
        const std::size_t depth = text.find_first_not_of(' ', line + 1) - (line + 1);
        const std::string inner(depth + 2, ' ');
        out << std::string_view(text).substr(done, at - done);
        bool first = true;
        arrays_[index]([&](const nlohmann::ordered_json& element) {
            std::string printed =
                element.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            // Newlines within strings are escaped by dump, so each one found is layout. The next
            // search starts past the spaces just inserted.
            for (auto nl = printed.find('\n'); nl != std::string::npos;
                 nl = printed.find('\n', nl + 1 + inner.size())) {
                printed.insert(nl + 1, inner);
            }
            out << (first ? "[\n" : ",\n") << inner << printed;
            first = false;
        });
        // `first` is still true when the producer gave nothing, and no opening bracket has been
        // written yet.
        out << (first ? "[]" : "\n" + std::string(depth, ' ') + "]");
        done = end + 1;
    }
    out << std::string_view(text).substr(done);
}

nlohmann::ordered_json StreamedDocument::Whole(nlohmann::ordered_json document) const {
    std::vector<nlohmann::ordered_json> arrays;
    for (const Elements& elements : arrays_) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        elements([&](const nlohmann::ordered_json& element) { array.push_back(element); });
        arrays.push_back(std::move(array));
    }
    Replace(document, arrays);
    return document;
}

} // namespace check

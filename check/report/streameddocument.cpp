/*
 * Keeps long arrays out of a JSON tree by putting a numbered marker string in their place and
 * running a stored callback when the content is needed. Array stores the callback and returns the
 * marker; Write finds the markers in the printed text and streams the elements there, while Whole
 * collects them and swaps them into the tree. The callbacks run inside Write or Whole, so whatever
 * they refer to must live until then.
 */
#include "report/streameddocument.h"

#include <string>
#include <string_view>

#include "report/report.h"

namespace check {

namespace {

// The text of the array placeholder: a string no document of ours holds otherwise.
constexpr std::string_view Tag = "\x01streamed array ";

std::string Placeholder(std::size_t index) {
    return std::string(Tag) + std::to_string(index);
}

// How nlohmann prints the placeholder: its control character escaped.
constexpr std::string_view Printed = "\"\\u0001streamed array ";

// Walks the tree recursively and swaps each marker for the array of its number. An inserted array
// is not searched in turn, so a marker inside an element stays as it is; Write does not look there
// either.
void Replace(nlohmann::ordered_json& value, const std::vector<nlohmann::ordered_json>& arrays) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.rfind(Tag, 0) == 0) {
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

// The number is the callback's position in arrays_, so the marker has a meaning only for the
// object that returned it.
nlohmann::ordered_json StreamedDocument::Array(Elements elements) {
    arrays_.push_back(std::move(elements));
    return Placeholder(arrays_.size() - 1);
}

namespace {

// Writes each element at its place: after the array's opening or the previous element, indented
// one level deeper than the line the array stands on.
class Printer : public StreamedDocument::Emit {
public:
    Printer(std::ostream& out, std::size_t depth) : out_(out), inner_(depth + 2, ' ') {}
    void operator()(const nlohmann::ordered_json& element) const override {
        std::string text =
            element.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // nlohmann escapes line breaks inside strings, so a newline found here is layout. The
        // search resumes behind the blanks just inserted.
        for (auto nl = text.find('\n'); nl != std::string::npos;
             nl = text.find('\n', nl + 1 + inner_.size())) {
            text.insert(nl + 1, inner_);
        }
        Printed(text);
    }
    const std::string& Indent() const override { return inner_; }
    void Printed(std::string_view text) const override {
        out_ << (first_ ? "[\n" : ",\n") << inner_ << text;
        first_ = false;
    }
    bool Any() const { return !first_; }

private:
    std::ostream& out_;
    std::string inner_;
    mutable bool first_ = true;
};

// Collects the elements into one array.
class Collector : public StreamedDocument::Emit {
public:
    void operator()(const nlohmann::ordered_json& element) const override {
        array_.push_back(element);
    }
    const std::string& Indent() const override { return indent_; }
    void Printed(std::string_view text) const override {
        array_.push_back(nlohmann::ordered_json::parse(text));
    }
    nlohmann::ordered_json Array() const { return array_; }

private:
    std::string indent_;
    mutable nlohmann::ordered_json array_ = nlohmann::ordered_json::array();
};

} // namespace

void StreamedDocument::Write(std::ostream& out, const nlohmann::ordered_json& document) const {
    const std::string text = DocumentText(document);
    std::size_t done = 0;
    for (auto at = text.find(Printed); at != std::string::npos; at = text.find(Printed, done)) {
        const auto number = at + Printed.size();
        const auto end = text.find('"', number);
        const std::size_t index = std::stoul(text.substr(number, end - number));
        // The line the placeholder stands on gives the array's depth.
        const auto line = text.rfind('\n', at);
        // With four blanks before the key, depth is 4: the elements stand at 6 and the closing
        // bracket at 4. On the first line rfind gives npos, and npos + 1 wraps to 0, the start of
        // the text.
        const std::size_t depth = text.find_first_not_of(' ', line + 1) - (line + 1);
        out << std::string_view(text).substr(done, at - done);
        const Printer printer(out, depth);
        arrays_[index](printer);
        // Without an element the opening bracket was not written either, so the empty array is
        // written whole.
        out << (printer.Any() ? "\n" + std::string(depth, ' ') + "]" : std::string("[]"));
        done = end + 1;
    }
    out << std::string_view(text).substr(done);
}

nlohmann::ordered_json StreamedDocument::Whole(nlohmann::ordered_json document) const {
    std::vector<nlohmann::ordered_json> arrays;
    for (const Elements& elements : arrays_) {
        const Collector collector;
        elements(collector);
        arrays.push_back(collector.Array());
    }
    Replace(document, arrays);
    return document;
}

} // namespace check

// A JSON document printed as DocumentText prints it (two blanks a level), whose long arrays (a
// crate table's marks, the values outside the band) are written element by element when it is
// printed instead of held in it: a week's run keeps no document of hundreds of megabytes.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace check {

class StreamedDocument {
public:
    // Hands over one element: as a value, or as the text nlohmann prints for it with two blanks
    // a level, every line after the first already indented by Indent() (faster for the many
    // small ones of a long run).
    class Emit {
    public:
        virtual ~Emit() = default;
        virtual void operator()(const nlohmann::ordered_json& element) const = 0;
        virtual const std::string& Indent() const = 0;
        virtual void Printed(std::string_view text) const = 0;
    };
    using Elements = std::function<void(const Emit& emit)>;

    // The value to put where such an array goes; `elements` emits them in order when printed.
    nlohmann::ordered_json Array(Elements elements);

    // Prints `document` with each array in place.
    void Write(std::ostream& out, const nlohmann::ordered_json& document) const;
    // `document` with each array in place, as one tree (what Write prints, held whole).
    nlohmann::ordered_json Whole(nlohmann::ordered_json document) const;

private:
    std::vector<Elements> arrays_;
};

} // namespace check

#include "scenario/scenario_document.h"

#include <utility>
#include <vector>

#include "crateemu/scenario.h"
#include "scenario/scenario_path.h"

namespace crateemu {
namespace {

using json = nlohmann::json;

// Builds the tree as the text is read, refusing what reading alone can see, with the path of
// where it stands. The library's callback parser could check keys too, but at every object's
// end it scans the enclosing array for an element to discard, which makes a long event list
// quadratic; here each value costs one insertion.
class DocumentBuilder final : public nlohmann::json_sax<json> {
public:
    DocumentBuilder(json& root, const std::string& source) : root_(root), source_(source) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t& /*text*/) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& /*v*/) override {
        // Only binary formats carry these; JSON text never does.
        throw ScenarioError(source_ + ": not valid JSON: binary data");
    }

    bool start_object(std::size_t /*elements*/) override { return open(json::object()); }
    bool start_array(std::size_t /*elements*/) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // Either of two equal keys may be the intended value, so a scenario with both is refused
    // (the library would keep the last one and say nothing).
    bool key(string_t& k) override {
        Level& top = levels_.back();
        if (top.container->contains(k)) {
            fail(enclosing().key(k), "key given twice");
        }
        top.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string& last_token,
                     const json::exception& ex) override {
        // The literal is sound JSON but beyond a double (1e400); the library gives up there,
        // and the key it stands under is what the reader of the message needs.
        if (dynamic_cast<const json::out_of_range*>(&ex) != nullptr) {
            constexpr std::size_t kShown = 24;
            const std::string shown =
                last_token.size() > kShown ? last_token.substr(0, kShown) + "..." : last_token;
            fail(incoming(), "number " + shown + " is out of range");
        }
        throw ScenarioError(source_ + ": not valid JSON: " + ex.what());
    }

private:
    struct Level {
        json* container; // stays put: its parent grows only after it is closed
        std::string key; // of the value being read, in an object
    };

    [[noreturn]] void fail(const ScenarioPath& at, const std::string& what) const {
        throw ScenarioError(source_ + ": " + at.where() + ": " + what);
    }

    static ScenarioPath step(const ScenarioPath& at, const Level& level, std::size_t back) {
        return level.container->is_object() ? at.key(level.key)
                                            : at.index(level.container->size() - back);
    }
    // Where the innermost open container stands (each open one is its parent's last element).
    ScenarioPath enclosing() const {
        ScenarioPath at;
        for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
            at = step(at, levels_[i], 1);
        }
        return at;
    }
    // Where the value being read now goes.
    ScenarioPath incoming() const {
        return levels_.empty() ? ScenarioPath() : step(enclosing(), levels_.back(), 0);
    }

    json* place(json&& value) {
        if (levels_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Level& top = levels_.back();
        if (top.container->is_array()) {
            top.container->push_back(std::move(value));
            return &top.container->back();
        }
        json& slot = (*top.container)[top.key];
        slot = std::move(value);
        return &slot;
    }

    template <typename Value>
    bool put(Value&& value) {
        place(json(std::forward<Value>(value)));
        return true;
    }

    bool open(json&& container) {
        if (levels_.size() >= kMaxScenarioNesting) {
            fail(incoming(), "nested " + std::to_string(levels_.size() + 1) +
                                 " levels deep; at most " + std::to_string(kMaxScenarioNesting));
        }
        levels_.push_back(Level{place(std::move(container)), {}});
        return true;
    }

    bool close() {
        levels_.pop_back();
        return true;
    }

    json& root_;
    const std::string& source_;
    std::vector<Level> levels_;
};

} // namespace

nlohmann::json read_scenario_document(std::string_view json_text, const std::string& source_name) {
    json root;
    DocumentBuilder builder(root, source_name);
    if (!json::sax_parse(json_text.begin(), json_text.end(), &builder)) {
        throw ScenarioError(source_name + ": not valid JSON");
    }
    return root;
}

} // namespace crateemu

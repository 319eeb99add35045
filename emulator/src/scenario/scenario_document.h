// The JSON reader under the scenario parser: the document as a tree, with the faults that only
// reading can see already refused (keys given twice, nesting too deep, numbers beyond a double).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace crateemu {

// Scenarios nest five levels deep; anything near this is a broken or hostile file, and each
// level costs the reader memory before a single key could be checked.
inline constexpr std::size_t kMaxScenarioNesting = 32;

// Throws ScenarioError naming `source_name`, and where possible the key, on any fault.
nlohmann::json read_scenario_document(std::string_view json_text, const std::string& source_name);

} // namespace crateemu

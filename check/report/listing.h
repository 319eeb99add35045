// --list: the crates the server knows and what sits in each slot, as a table or one JSON
// document ({"crates": [{"serial": ..., "slots": [{"slot": 1, "module": "LTR021"}, ...]}]},
// empty slots left out).
#pragma once

#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "targets/crateaccess.h"

namespace check {

std::vector<CrateInfo> ReadCrates(CrateServer& server);
void WriteListing(std::ostream& out, const std::vector<CrateInfo>& crates);
nlohmann::ordered_json ListingDocument(const std::vector<CrateInfo>& crates);

} // namespace check

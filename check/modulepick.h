// Which crate and which modules a check or a watch measures: --crate (the serial typed by hand,
// case forgiven when only one matches), --slot or --all-slots, else the first LTR11.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crateaccess.h"
#include "options.h"

namespace check {

// Throws CrateError, or AmbiguousCrate for a --crate that matches several serials.
std::string PickCrate(const Options& options, const std::vector<std::string>& crates,
                      const CrateServer& server);
std::vector<std::int32_t> PickSlots(const Options& options, const std::string& serial,
                                    const SlotIds& ids);

} // namespace check

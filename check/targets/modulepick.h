// Which crate and which modules a check or a watch measures: --crate (the serial typed by hand,
// case forgiven when only one matches), --slot or --all-slots, else the first LTR11.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/options.h"
#include "targets/crateaccess.h"

namespace check {

// --crate matches several serials when case is ignored and none exactly: a usage error.
class AmbiguousCrate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws CrateError, or AmbiguousCrate for a --crate that matches several serials.
std::string PickCrate(const Options& options, const std::vector<std::string>& crates,
                      const CrateServer& server);
std::vector<std::int32_t> PickSlots(const Options& options, const std::string& serial,
                                    const SlotIds& ids);

} // namespace check

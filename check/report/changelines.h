// The per-change lines: text with aligned columns, CSV with the header t_s,start,sec,words,counted,
// or one JSON object per line with those keys. With several modules a leading slot column tells
// them apart.
#pragma once

#include <cstdint>
#include <string>

#include "cli/options.h"
#include "run/run.h"

namespace check {

std::string ChangeHeader(Format format, bool withSlot); // empty for jsonl
std::string ChangeLine(Format format, bool withSlot, std::int32_t slot, const ChangeRecord& change);

} // namespace check

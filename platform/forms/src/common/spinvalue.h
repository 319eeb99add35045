// The number rule of a spin edit, apart from any widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace forms_detail {

// The text as a signed 32-bit decimal integer: leading blanks, then at most one sign, then
// digits and nothing else. Anything else (empty, a lone sign, a fraction, letters, beyond the
// 32-bit range) is no integer.
std::optional<int32_t> ParseSpinText(std::string_view text);

} // namespace forms_detail

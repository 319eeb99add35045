// The number rule of a spin edit, apart from any widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace forms_detail {

// What a spin edit's text says: leading blanks, then at most one sign, then decimal digits and
// nothing else make an integer, which either fits in 32 bits or lies beyond that range on one
// side. Anything else (empty, a lone sign, a fraction, letters) is no integer.
struct SpinText {
    enum Kind { NoInteger, Fits, Above, Below };
    Kind kind = NoInteger;
    int32_t value = 0; // when it fits
};
SpinText ClassifySpinText(std::string_view text);

// The text as a signed 32-bit decimal integer; no value for a text that is no integer or one
// beyond the 32-bit range.
std::optional<int32_t> ParseSpinText(std::string_view text);

} // namespace forms_detail

/*
 * Parses the text in one pass and gives nothing, not a partial value, at the first character that
 * breaks the rule.
 */
#include "spinvalue.h"

namespace forms_detail {

std::optional<int32_t> ParseSpinText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that INT32_MIN fits.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 - (c - '0');
        // Checked after each digit, so a long digit string cannot overflow the 64-bit value.
        if (value < static_cast<int64_t>(INT32_MIN)) {
            return std::nullopt;
        }
    }
    if (!negative) {
        value = -value;
        // "2147483648" passes the check above and is refused here; with a minus sign it is
        // INT32_MIN.
        if (value > INT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<int32_t>(value);
}

} // namespace forms_detail

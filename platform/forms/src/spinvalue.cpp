#include "spinvalue.h"

namespace forms_detail {

SpinText ClassifySpinText(std::string_view text) {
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
        return {};
    }
    // Accumulated as a negative number so that INT32_MIN fits; past the range only the digits
    // still count, however many there are (leading zeros keep a number small).
    int64_t value = 0;
    bool beyond = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return {};
        }
        if (!beyond) {
            value = value * 10 - (c - '0');
            beyond = value < static_cast<int64_t>(INT32_MIN);
        }
    }
    if (negative) {
        return beyond ? SpinText{SpinText::Below, 0}
                      : SpinText{SpinText::Fits, static_cast<int32_t>(value)};
    }
    if (beyond || -value > INT32_MAX) {
        return {SpinText::Above, 0};
    }
    return {SpinText::Fits, static_cast<int32_t>(-value)};
}

std::optional<int32_t> ParseSpinText(std::string_view text) {
    const SpinText t = ClassifySpinText(text);
    if (t.kind != SpinText::Fits) {
        return std::nullopt;
    }
    return t.value;
}

} // namespace forms_detail

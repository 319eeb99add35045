/*
 * Formats one mark change as a line of text, CSV or JSON, and the matching header. Both functions
 * return the line without a line break and take the same withSlot flag, which must agree between
 * header and lines or the columns shift.
 */
#include "report/changelines.h"

#include "report/numbertext.h"

namespace check {

namespace {

// Seconds to the microsecond: finer than one word at the highest accepted rate per channel.
constexpr int TimeDecimals = 6;

// Right-aligns by adding spaces in front; text already as wide or wider is returned uncut, so a
// long value pushes its row out of line rather than losing digits.
std::string Padded(const std::string& text, int width) {
    return text.size() >= static_cast<std::size_t>(width)
               ? text
               : std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

} // namespace

std::string ChangeHeader(Format format, bool withSlot) {
    switch (format) {
    case Format::Csv:
        return std::string(withSlot ? "slot," : "") + "t_s,start,sec,words,counted";
    case Format::Jsonl:
        return {};
    case Format::Text:
        break;
    }
    // These widths must stay equal to those in ChangeLine.
    return (withSlot ? Padded("slot", 4) + "  " : "") + Padded("t_s", 14) + "  " +
           Padded("START", 5) + "  " + Padded("SEC", 5) + "  " + Padded("words", 10) + "  " +
           "counted";
}

std::string ChangeLine(Format format, bool withSlot, std::int32_t slot,
                       const ChangeRecord& change) {
    const std::string t = FixedText(change.T, TimeDecimals);
    const std::string start = std::to_string(change.Start);
    const std::string sec = std::to_string(change.Sec);
    const std::string words = std::to_string(change.Words);
    switch (format) {
    case Format::Csv:
        return (withSlot ? std::to_string(slot) + "," : "") + t + "," + start + "," + sec + "," +
               words + "," + (change.Counted ? "true" : "false");
    case Format::Jsonl:
        return std::string("{") + (withSlot ? "\"slot\":" + std::to_string(slot) + "," : "") +
               "\"t_s\":" + t + ",\"start\":" + start + ",\"sec\":" + sec + ",\"words\":" + words +
               ",\"counted\":" + (change.Counted ? "true" : "false") + "}";
    case Format::Text:
        break;
    }
    // Fourteen columns with six decimals leave seven for whole seconds and any sign.
    return (withSlot ? Padded(std::to_string(slot), 4) + "  " : "") + Padded(t, 14) + "  " +
           Padded(start, 5) + "  " + Padded(sec, 5) + "  " + Padded(words, 10) + "  " +
           (change.Counted ? "counted" : "skipped");
}

} // namespace check

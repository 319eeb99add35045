/*
 * Turns the results of a finished run into text for a reader and JSON for scripts. The text
 * writers print straight to the stream, while the document builders return ordered_json trees,
 * whose keys stay in the order they are assigned. Arrays that can grow long are left to
 * StreamedDocument: the builders hand it callbacks that refer to the module results and the crate
 * table, so both must outlive the writing of the document. With several modules, JudgeCrate comes
 * first, as the closing line and CrateDocument both take its verdict.
 */
#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "moduleconfig.h"
#include "report/numbertext.h"

namespace check {

namespace {

constexpr int BarWidth = 40;
// Counted values spread wider than this many words are drawn in bins of equal width, at most
// this many of them.
constexpr std::int64_t MaxBins = 40;

// Pads on the left, so numbers line up at their last digit. The size test also keeps the unsigned
// subtraction from wrapping when the text is wider than the column; such a text is returned whole.
std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// One histogram line. From is the lowest value of the bin and tells Bars whether the next value
// still belongs to it.
struct Bar {
    std::int64_t From = 0;
    std::string Label;
    std::int32_t Count = 0;
};

// Only bins that hold a value: a line per empty bin would push the few that matter (a single
// long interval, say) off the screen.
std::vector<Bar> Bars(const Summary& s) {
    // Relies on the histogram being in ascending order of value: its ends give the range, and a
    // value is only ever compared with the last bar made.
    std::vector<Bar> bars;
    if (s.Histogram.empty()) {
        return bars;
    }
    const std::int64_t low = s.Histogram.front().first;
    const std::int64_t span = std::int64_t{s.Histogram.back().first} - low + 1;
    // Rounding the division up keeps the bins within MaxBins. Values from 100 to 199 have a span
    // of 100, so the width is (100 + 39) / 40 = 3 and 34 bins cover them.
    const std::int64_t width = span <= MaxBins ? 1 : (span + MaxBins - 1) / MaxBins;
    for (const auto& [value, count] : s.Histogram) {
        // The integer division drops the place within the bin. With low 100 and width 3, the value
        // 107 gives 100 + 7 / 3 * 3 = 106, labelled "106-108".
        const std::int64_t from = low + (value - low) / width * width;
        if (bars.empty() || bars.back().From != from) {
            bars.push_back({from,
                            width == 1
                                ? std::to_string(from)
                                : std::to_string(from) + "-" + std::to_string(from + width - 1),
                            0});
        }
        bars.back().Count += count;
    }
    return bars;
}

// A type that is set indexes the captions directly, so it must already be a valid index; the same
// holds for SyncTypeValue.
std::string SyncText(const RunContext& c) {
    return c.SyncType ? std::string(SyncTypeCaptions[static_cast<std::size_t>(*c.SyncType)])
                      : "as found";
}

// The documents' "sync_type": the caption applied, or null when the type was left as found.
nlohmann::ordered_json SyncTypeValue(const std::optional<std::int32_t>& type) {
    return type ? nlohmann::ordered_json(
                      std::string(SyncTypeCaptions[static_cast<std::size_t>(*type)]))
                : nlohmann::ordered_json(nullptr);
}

// An unset value becomes null, so the key stays in the document whether or not there was something
// to measure.
nlohmann::ordered_json Nullable(const std::optional<std::int32_t>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json Nullable(const std::optional<double>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// Seconds to the microsecond, as the per-change lines give them.
double Micro(double seconds) {
    // For example 1.23456789 becomes 1.234568.
    return std::round(seconds * 1e6) / 1e6;
}

} // namespace

void WriteTextSummary(std::ostream& out, const RunContext& c, const Summary& s) {
    out << "\ncrate " << c.Crate << ", slot " << s.Slot << ", sync " << SyncText(c) << ", "
        << s.Channels << (s.Channels == 1 ? " channel" : " channels") << ", prescaler "
        << c.Prescaler << ", divider " << c.Divider << "\n";
    out << "rate      " << s.RateText << "\n";
    out << "changes   " << s.Changes << " seen, " << s.Counted << " counted (the first " << c.Skip
        << " left out), in " << DurationText(c.DurationS) << (c.Interrupted ? " (interrupted)" : "")
        << "\n";
    // The statistics are optionals dereferenced without a further test, so a Summary with Counted
    // above zero must have all four set.
    if (s.Counted > 0) {
        out << "MIN " << *s.Min << "  MAX " << *s.Max << "  mean " << FixedText(*s.Mean, 3)
            << "  stddev " << FixedText(*s.Stddev, 3) << "  (words between mark changes)\n";
        const std::vector<Bar> bars = Bars(s);
        // A first pass over the bars finds the widest label and the highest count, which the
        // second needs for the alignment and the scale.
        std::size_t label_width = 0;
        std::int32_t most = 0;
        for (const Bar& b : bars) {
            label_width = std::max(label_width, b.Label.size());
            most = std::max(most, b.Count);
        }
        out << "histogram of the counted values:\n";
        for (const Bar& b : bars) {
            // The fullest bar gets BarWidth marks and the others their share, but at least one, so
            // that a rare value stays visible. With a highest count of 1000, a count of 500 draws
            // 20 marks, and a count of 1 rounds to 0 and is raised to 1.
            const int length = std::max(
                1, static_cast<int>(std::lround(static_cast<double>(b.Count) * BarWidth / most)));
            out << "  " << Padded(b.Label, label_width) << " |"
                << std::string(static_cast<std::size_t>(length), '#') << " " << b.Count << "\n";
        }
    }
    if (!s.Outside.empty()) {
        out << "outside   ";
        std::size_t shown = 0;
        for (const OutsideValue& o : s.Outside) {
            out << (shown++ > 0 ? ", " : "") << o.Words << " at " << FixedText(o.T, 3) << " s";
        }
        // Outside may hold only some of the values while OutsideCount counts them all, so the
        // total is added when the list stops short.
        if (static_cast<std::size_t>(s.OutsideCount) > shown) {
            out << " ... (" << s.OutsideCount << " in all)";
        }
        out << "\n";
    }
    out << "verdict   " << VerdictName(s.Result) << ": " << s.Reason << "\n";
}

void WriteCrateTable(std::ostream& out, const CrateTable& table) {
    out << "\ncrate table: words since the previous mark per slot, '-' where a module missed the "
           "change\n";
    // Five characters hold the largest 16-bit counter value, 65535. The widths here and in the
    // header's slot columns must match those of the lines below.
    std::string header = Padded("START", 5) + "  " + Padded("SEC", 5);
    for (const std::int32_t slot : table.Slots) {
        header += "  " + Padded("slot " + std::to_string(slot), 8);
    }
    out << header << "\n";
    const MarkList& marks = table.Marks;
    // Reads the parts of each mark through the MarkList accessors; indexing the list would build a
    // CrateMark with two vectors for every line.
    for (std::size_t m = 0; m < marks.size(); ++m) {
        std::string line = Padded(std::to_string(marks.StartAt(m)), 5) + "  " +
                           Padded(std::to_string(marks.SecAt(m)), 5);
        bool missed = false;
        for (std::size_t i = 0; i < marks.Modules(); ++i) {
            const std::optional<std::int32_t> words = marks.WordsOf(m, i);
            missed = missed || !words;
            line += "  " + Padded(words ? std::to_string(*words) : "-", 8);
        }
        if (missed) {
            line += "  missed";
        }
        if (!marks.CountsAgreeAt(m)) {
            line += "  counts differ";
        }
        out << line << "\n";
    }
}

void WriteCrateVerdict(std::ostream& out, const CrateVerdict& verdict) {
    out << "\ncrate verdict: " << VerdictName(verdict.Result) << ": " << verdict.Reason << "\n";
}

void WriteLinesLost(std::ostream& out, const RunContext& context) {
    if (context.LinesLost > 0) {
        out << "\noutput    " << context.LinesLost
            << " lines not written during the run: their reader did not keep up\n";
    }
}

std::string DocumentText(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

nlohmann::ordered_json SummaryDocument(const RunContext& c, const Summary& s,
                                       const ModuleResult& module, StreamedDocument& streamed) {
    nlohmann::ordered_json doc;
    doc["crate"] = c.Crate;
    doc["slot"] = s.Slot;
    doc["sync_type"] = SyncTypeValue(c.SyncType);
    doc["channels"] = s.Channels;
    doc["prescaler"] = c.Prescaler;
    doc["divider"] = c.Divider;
    doc["rate_hz"] = static_cast<double>(s.RateHz);
    doc["rate_text"] = s.RateText;
    doc["duration_s"] = Micro(c.DurationS);
    doc["interrupted"] = c.Interrupted;
    doc["skip"] = c.Skip;
    doc["changes"] = s.Changes;
    doc["counted"] = s.Counted;
    doc["min"] = Nullable(s.Min);
    doc["max"] = Nullable(s.Max);
    doc["mean"] = Nullable(s.Mean);
    doc["stddev"] = Nullable(s.Stddev);
    nlohmann::ordered_json histogram = nlohmann::ordered_json::object();
    for (const auto& [value, count] : s.Histogram) {
        // JSON keys are strings, so the counted value is written as text and its count as the
        // number.
        histogram[std::to_string(value)] = count;
    }
    doc["histogram"] = histogram;
    doc["expect"] = c.Expected ? nlohmann::ordered_json(c.Expected->Words) : nullptr;
    doc["tolerance"] = c.Expected ? nlohmann::ordered_json(c.Expected->Tolerance) : nullptr;
    // Only a run with an expectation and values outside it needs the streamed array; otherwise the
    // key holds a plain empty one.
    if (c.Expected && s.OutsideCount > 0) {
        const Expectation expected = *c.Expected;
        // The callback runs when the document is written, after this function has returned. It
        // therefore copies the expectation, a local, and keeps a reference to the module, which
        // the caller must keep alive until then.
        doc["outside"] = streamed.Array([&module, expected](const StreamedDocument::Emit& emit) {
            OutsideValues(module, expected, [&](const OutsideValue& o) {
                emit({{"t", Micro(o.T)}, {"words", o.Words}});
            });
        });
    } else {
        doc["outside"] = nlohmann::ordered_json::array();
    }
    doc["verdict"] = VerdictName(s.Result);
    doc["reason"] = s.Reason;
    return doc;
}

// Sorts each slot into either "seen" or "missed". Slots 3, 5 and 8 with words 400, none and 401
// give seen [3, 8], missed [5] and words {"3": 400, "8": 401}. The keys and their order must stay
// the same as in AppendMarkText, which prints the same object without building it.
nlohmann::ordered_json MarkDocument(const CrateTable& table, const CrateMark& mark) {
    nlohmann::ordered_json seen = nlohmann::ordered_json::array();
    nlohmann::ordered_json missed = nlohmann::ordered_json::array();
    nlohmann::ordered_json words = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < mark.Words.size(); ++i) {
        const std::int32_t slot = table.Slots[i];
        if (mark.Words[i]) {
            seen.push_back(slot);
            words[std::to_string(slot)] = *mark.Words[i];
        } else {
            missed.push_back(slot);
        }
    }
    return {{"start", mark.Start}, {"sec", mark.Sec}, {"seen", seen},
            {"missed", missed},    {"words", words},  {"counts_agree", mark.CountsAgree}};
}

namespace {

void AppendNumber(std::string& text, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so 24 are enough.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, error == std::errc() ? end : digits);
}

} // namespace

// Appends without clearing, so the caller decides what stands before the mark. The opening brace
// gets no indent, because the caller has already placed it; each later line starts with `indent`
// and then its own blanks.
void AppendMarkText(std::string& text, const CrateTable& table, std::size_t index,
                    const std::string& indent) {
    const MarkList& marks = table.Marks;
    const auto line = [&](const char* rest) {
        text += '\n';
        text += indent;
        text += rest;
    };
    // Prints one of the three containers. `seen` picks the modules that counted the mark or those
    // that missed it, and a closing '}' switches from bare slots to slot and words pairs. That
    // form dereferences the words, so it may only be asked for with `seen` true.
    const auto list = [&](const char* key, bool seen, char open, char close) {
        text += ',';
        line(key);
        text += open;
        bool any = false;
        for (std::size_t i = 0; i < marks.Modules(); ++i) {
            const std::optional<std::int32_t> words = marks.WordsOf(index, i);
            if (words.has_value() != seen) {
                continue;
            }
            text += any ? "," : "";
            line("    ");
            any = true;
            if (close == '}') {
                text += '"';
                AppendNumber(text, table.Slots[i]);
                text += "\": ";
                AppendNumber(text, *words);
            } else {
                AppendNumber(text, table.Slots[i]);
            }
        }
        // The closing bracket gets its own line only after at least one entry; an empty container
        // is printed as [] or {}, as nlohmann does.
        if (any) {
            line("  ");
        }
        text += close;
    };
    text += '{';
    line("  \"start\": ");
    AppendNumber(text, marks.StartAt(index));
    text += ',';
    line("  \"sec\": ");
    AppendNumber(text, marks.SecAt(index));
    list("  \"seen\": ", true, '[', ']');
    list("  \"missed\": ", false, '[', ']');
    list("  \"words\": ", true, '{', '}');
    text += ',';
    line("  \"counts_agree\": ");
    text += marks.CountsAgreeAt(index) ? "true" : "false";
    line("}");
}

std::string MarkText(const CrateTable& table, std::size_t index) {
    std::string text;
    AppendMarkText(text, table, index, "");
    return text;
}

nlohmann::ordered_json CrateTableDocument(const CrateTable& table, StreamedDocument& streamed) {
    nlohmann::ordered_json doc;
    doc["slots"] = table.Slots;
    doc["marks"] = table.Marks.empty()
                       ? nlohmann::ordered_json::array()
                       : streamed.Array([&table](const StreamedDocument::Emit& emit) {
                             // One buffer serves all marks and is cleared for each, since
                             // AppendMarkText only adds to it. emit.Indent() gives the blanks that
                             // fit the depth at which the array stands.
                             std::string text;
                             for (std::size_t i = 0; i < table.Marks.size(); ++i) {
                                 text.clear();
                                 AppendMarkText(text, table, i, emit.Indent());
                                 emit.Printed(text);
                             }
                         });
    nlohmann::ordered_json missed = nlohmann::ordered_json::object();
    // Missed must hold one count per slot, in the order of Slots.
    for (std::size_t i = 0; i < table.Slots.size(); ++i) {
        missed[std::to_string(table.Slots[i])] = table.Missed[i];
    }
    doc["missed"] = missed;
    doc["disagreements"] = table.Disagreements;
    return doc;
}

// Starts from the table's result and lets each module that did not pass make it worse, never
// better. The reason always opens with the table's sentence, even when the table passed: "T" with
// slot 5 failing for "R" gives "T; slot 5: R".
CrateVerdict JudgeCrate(const std::vector<Summary>& summaries, const CrateTable& table) {
    CrateVerdict v;
    v.Result = table.Pass ? Verdict::Pass : Verdict::Fail;
    std::vector<std::string> parts;
    for (const Summary& s : summaries) {
        if (s.Result != Verdict::Pass) {
            v.Result = Worst(v.Result, s.Result);
            // A failure's sentence names its slot already.
            parts.push_back(s.Failure ? s.Reason
                                      : "slot " + std::to_string(s.Slot) + ": " + s.Reason);
        }
    }
    v.Reason = table.Reason;
    for (const std::string& part : parts) {
        v.Reason += "; " + part;
    }
    return v;
}

nlohmann::ordered_json CrateDocument(const RunContext& context,
                                     const std::vector<Summary>& summaries,
                                     const std::vector<ModuleResult>& modules,
                                     const CrateTable& table, const CrateVerdict& verdict,
                                     StreamedDocument& streamed) {
    nlohmann::ordered_json doc;
    doc["crate"] = context.Crate;
    nlohmann::ordered_json documents = nlohmann::ordered_json::array();
    // The two vectors run in parallel: modules[i] must be the result that summaries[i] was made
    // from, or the outside values would come from another slot.
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        documents.push_back(SummaryDocument(context, summaries[i], modules[i], streamed));
    }
    doc["modules"] = documents;
    doc["crate_table"] = CrateTableDocument(table, streamed);
    doc["verdict"] = VerdictName(verdict.Result);
    doc["reason"] = verdict.Reason;
    doc["lines_lost"] = context.LinesLost;
    return doc;
}

nlohmann::ordered_json ModuleRunDocument(const RunContext& context, const Summary& summary,
                                         const ModuleResult& module, StreamedDocument& streamed) {
    nlohmann::ordered_json doc = SummaryDocument(context, summary, module, streamed);
    // Added here and not in SummaryDocument, because CrateDocument nests those documents and gives
    // the count once for the whole run.
    doc["lines_lost"] = context.LinesLost;
    return doc;
}

nlohmann::ordered_json ErrorDocument(const Options& options, const std::string& reason,
                                     std::int32_t status) {
    nlohmann::ordered_json doc;
    doc["crate"] = options.Crate ? nlohmann::ordered_json(*options.Crate) : nullptr;
    doc["sync_type"] = SyncTypeValue(options.SyncType);
    doc["verdict"] = VerdictName(Verdict::Error);
    doc["reason"] = reason;
    // A status of 0 means there is no library status to report, and is written as null.
    doc["status"] = status != 0 ? nlohmann::ordered_json(status) : nullptr;
    return doc;
}

} // namespace check

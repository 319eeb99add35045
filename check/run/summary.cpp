/*
 * Turns one module's finished results into the figures, the verdict and the sentence that explains
 * it. Summarise first asks FailureText whether the receive loop broke, then takes the statistics
 * over the counted changes, then asks ShortfallText whether enough data came. The verdict follows
 * from those answers in a fixed order of precedence. Nothing here keeps state between calls, so
 * modules can be summarised in any order and their verdicts combined with Worst.
 */
#include "run/summary.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "generalvaluetext.h"
#include "report/numbertext.h"
#include "targets/crateaccess.h"

namespace check {

const char* VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "pass";
    case Verdict::Fail:
        return "fail";
    case Verdict::Error:
        return "error";
    }
    return "error";
}

int ExitStatus(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return 0;
    case Verdict::Fail:
        return 1;
    case Verdict::Error:
        return 3;
    }
    return 3;
}

// Compares the enumerators' own values, so it depends on Verdict being declared from mildest to
// gravest: Worst(Fail, Pass) compares 1 with 0 and gives Fail. Reordering the enum would change
// the outcome here.
Verdict Worst(Verdict a, Verdict b) {
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

// Gives nullopt unless the run recorded a shortfall. The cases go from the most complete loss to
// the least, and the first that fits supplies the sentence.
std::optional<std::string> ShortfallText(const ModuleResult& module) {
    if (!module.Shortfall) {
        return std::nullopt;
    }
    const long double rate = module.RateHz;
    if (module.Words == 0) {
        return "no data in " + DurationText(module.ReceivingS);
    }
    // A gap of up to half a second before the end is not reported as data that ended. With
    // ReceivingS 20 and LastWordsS 12.1 the gap is 7.9 s, so this case applies; 4,800,000 words at
    // 400,000 Hz then give "no data from 12.0 s".
    if (module.LastWordsS && module.ReceivingS - *module.LastWordsS > 0.5) {
        // Where the data ended on the module's own time, as the change lines give times.
        return "no data from " + FixedText(static_cast<double>(module.Words / rate), 1) +
               " s to the end of the run";
    }
    const WindowShortfall& w = *module.Shortfall;
    // A window that starts with the run has FromS 0, and the sentence then leaves the start out.
    const std::string from = w.FromS > 0 ? " from " + FixedText(w.FromS, 1) + " s" : "";
    return "only " + std::to_string(w.Words.Received) + " of the " + std::to_string(w.Words.Owed) +
           " words owed in " + DurationText(w.LengthS) + from + " at " +
           GeneralValueText(module.RateHz, '.') + " Hz";
}

// Only a loop that was told to stop counts as no failure. The status text is added just for the
// two ends that name a library call.
std::optional<std::string> FailureText(const ModuleResult& module) {
    const std::string where = " on slot " + std::to_string(module.Slot);
    switch (module.Outcome.End) {
    case ReceiveEnd::Stopped:
        return std::nullopt;
    case ReceiveEnd::ReceiveFailed:
        return "receive failed" + where + ": LTR_Recv: " + StatusText(module.Outcome.Status);
    case ReceiveEnd::ConversionFailed:
        return "conversion failed" + where +
               ": LTR11_ProcessData: " + StatusText(module.Outcome.Status);
    case ReceiveEnd::Fault:
        return "the receive loop" + where + " ended on an unexpected fault";
    }
    return std::nullopt;
}

namespace {

std::string Plural(std::int32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

Summary Summarise(const ModuleResult& module, const std::optional<Expectation>& expectation,
                  std::int32_t skip, double elapsedS) {
    Summary s;
    s.Slot = module.Slot;
    s.Channels = module.Channels;
    s.RateHz = module.RateHz;
    s.RateText = GeneralValueText(module.RateHz, '.') + " Hz";
    s.Changes = static_cast<std::int32_t>(module.Changes.size());
    s.Failure = FailureText(module);

    // Keyed by the word count, so the map's order makes Histogram ascending without a separate
    // sort.
    std::map<std::int32_t, std::int32_t> histogram;
    long double sum = 0;
    for (const LoggedChange& change : module.Changes) {
        if (!change.Counted) {
            continue;
        }
        ++s.Counted;
        sum += change.Words;
        ++histogram[change.Words];
        if (expectation && !expectation->Holds(change.Words)) {
            // Only the list is capped at ShownOutside; OutsideCount goes on counting, and the
            // verdict and its reason rest on that count.
            if (s.Outside.size() < ShownOutside) {
                s.Outside.push_back({ChangeTimeS(module, change), change.Words});
            }
            ++s.OutsideCount;
        }
    }
    s.Histogram.assign(histogram.begin(), histogram.end());
    // Without a counted change the optionals stay empty, the module's MIN and MAX are not taken
    // over, and the division by Counted is never reached.
    if (s.Counted > 0) {
        s.Min = module.MinWords;
        s.Max = module.MaxWords;
        const long double mean = sum / s.Counted;
        long double squares = 0;
        // A second pass, because the deviations need the finished mean. Counted values 99, 100 and
        // 101 give mean 100, squares 2 and a deviation of sqrt(2 / 2) = 1.
        for (const LoggedChange& change : module.Changes) {
            if (change.Counted) {
                const long double d = change.Words - mean;
                squares += d * d;
            }
        }
        s.Mean = static_cast<double>(mean);
        // A single value would divide by n - 1 = 0, hence the separate case.
        s.Stddev = s.Counted > 1 ? static_cast<double>(std::sqrt(squares / (s.Counted - 1))) : 0.0;
    }

    // Stays empty when no expectation was given or every counted value held; the shortfall branch
    // below uses that emptiness to decide whether to append it.
    const std::string outside_text =
        expectation && s.OutsideCount > 0
            ? std::to_string(s.OutsideCount) + " of " +
                  Plural(s.Counted, "counted value", "counted values") + " outside " +
                  expectation->Text()
            : "";
    const std::optional<std::string> shortfall = ShortfallText(module);
    s.DataShort = shortfall.has_value();
    // The order sets the precedence: a failure hides everything else, and missing data fails the
    // module even if every value that did arrive was within the band.
    if (s.Failure) {
        s.Result = Verdict::Error;
        s.Reason = *s.Failure;
    } else if (shortfall) {
        s.Result = Verdict::Fail;
        s.Reason = *shortfall + (outside_text.empty() ? "" : "; " + outside_text);
    } else if (s.Counted == 0) {
        // Tested before the expectation, since zero counted values would also have zero outside
        // and would otherwise pass. Three changes with a skip of 5 end here as "3 changes seen,
        // the first 5 are left out".
        s.Result = Verdict::Fail;
        s.Reason = s.Changes == 0
                       ? "no mark change in " + DurationText(elapsedS)
                       : "no counted mark change in " + DurationText(elapsedS) + ": " +
                             Plural(s.Changes, "change", "changes") + " seen, the first " +
                             std::to_string(skip) + " are left out";
    } else if (expectation) {
        s.Result = s.OutsideCount == 0 ? Verdict::Pass : Verdict::Fail;
        s.Reason = s.OutsideCount == 0
                       ? "all " + Plural(s.Counted, "counted value", "counted values") +
                             " within " + expectation->Text()
                       : outside_text;
    } else {
        s.Result = Verdict::Pass;
        // Min and Max can be dereferenced because the branch for Counted == 0 has already been
        // ruled out.
        s.Reason = Plural(s.Counted, "change", "changes") + " counted, MIN " +
                   std::to_string(*s.Min) + ", MAX " + std::to_string(*s.Max) +
                   " (no expected count given)";
    }
    return s;
}

} // namespace check

// One module's summary: what the run counted, the spread of the counted values and the verdict.
// MIN and MAX are the shared statistics' own; mean, standard deviation, histogram and the values
// outside the expected band are taken over the same counted changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/expectation.h"
#include "run/run.h"

namespace check {

// A crate-system failure is an error, not a finding about the sync: it outranks a fail, which
// outranks a pass.
enum class Verdict { Pass, Fail, Error };
const char* VerdictName(Verdict verdict); // "pass", "fail", "error"
int ExitStatus(Verdict verdict);          // 0, 1, 3
Verdict Worst(Verdict a, Verdict b);

struct OutsideValue {
    double T = 0;
    std::int32_t Words = 0;
};

struct Summary {
    std::int32_t Slot = 0;
    std::int32_t Channels = 0;
    long double RateHz = 0;
    std::string RateText; // the window's rate text, with a full stop
    std::int32_t Changes = 0;
    std::int32_t Counted = 0;
    std::optional<std::int32_t> Min;
    std::optional<std::int32_t> Max;
    std::optional<double> Mean;
    std::optional<double> Stddev; // sample standard deviation (n - 1), 0 for one value
    std::vector<std::pair<std::int32_t, std::int32_t>> Histogram; // value, count; ascending
    // The first ShownOutside values outside the band, and how many there are: the documents
    // take all of them from the module's changes (OutsideValues).
    std::vector<OutsideValue> Outside;
    std::int32_t OutsideCount = 0;
    Verdict Result = Verdict::Fail;
    std::string Reason;
    std::optional<std::string> Failure; // the crate-system failure that ended the run
    bool DataShort = false;             // the data stopped or fell short (datarule.h)
};

inline constexpr std::size_t ShownOutside = 10;

// `elapsedS` is the run's duration for the reason of a run without a counted change.
Summary Summarise(const ModuleResult& module, const std::optional<Expectation>& expectation,
                  std::int32_t skip, double elapsedS);

// The sentence for data that stopped or fell short (ModuleResult::Shortfall): "no data from
// 12.0 s to the end of the run" when the words ended for good, "no data in 20 s" when none came,
// else how many of the words a window owed came.
std::optional<std::string> ShortfallText(const ModuleResult& module);

// Each counted value outside `expectation` with its time, in order.
template <typename Each>
void OutsideValues(const ModuleResult& module, const Expectation& expectation, Each&& each) {
    for (const LoggedChange& change : module.Changes) {
        if (change.Counted && !expectation.Holds(change.Words)) {
            each(OutsideValue{ChangeTimeS(module, change), change.Words});
        }
    }
}

// The failure that ended a module's run, if it was one.
std::optional<std::string> FailureText(const ModuleResult& module);

} // namespace check

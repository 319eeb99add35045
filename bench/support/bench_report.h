// Figures in a form scripts/bench collects: one line each, easy to read as they are.
//   FIGURE <name> <value> <unit>
//   target: <name> <value> >= <limit>: met      (or <= for ceilings; NOT MET when it is not)
// A target's name is one word (no blanks), so the line splits into its parts.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline void Figure(const char* name, double value, const char* unit) {
    std::printf("FIGURE %-44s %14.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

// Prints the target line; true when it is met.
inline bool Target(const std::string& name, double value, const char* relation, double limit) {
    const bool met = relation[0] == '>' ? value >= limit : value <= limit;
    std::printf("target: %s %.4g %s %g: %s\n", name.c_str(), value, relation, limit,
                met ? "met" : "NOT MET");
    std::fflush(stdout);
    return met;
}

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Best (shortest) seconds per call of each of `works`, measured in interleaved trials of about
// `trial_s` each, so that a busy moment of the machine does not favour one of them.
inline std::vector<double> BestSecondsPerCall(const std::vector<std::function<void()>>& works,
                                              int trials = 25, double trial_s = 0.02) {
    using clock = std::chrono::steady_clock;
    std::vector<int> calls;
    for (const auto& work : works) {
        int n = 1;
        for (;;) { // a call count that fills a trial
            const auto t0 = clock::now();
            for (int i = 0; i < n; ++i) {
                work();
            }
            const double s = std::chrono::duration<double>(clock::now() - t0).count();
            if (s >= trial_s / 4 || n >= (1 << 24)) {
                n = static_cast<int>(n * trial_s / (s > 0 ? s : 1e-9)) + 1;
                break;
            }
            n *= 2;
        }
        calls.push_back(n);
    }
    std::vector<double> best(works.size(), 1e300);
    for (int t = 0; t < trials; ++t) {
        for (std::size_t w = 0; w < works.size(); ++w) {
            const auto t0 = clock::now();
            for (int i = 0; i < calls[w]; ++i) {
                works[w]();
            }
            const double s = std::chrono::duration<double>(clock::now() - t0).count() / calls[w];
            best[w] = s < best[w] ? s : best[w];
        }
    }
    return best;
}

// The machine's load average over the last minute, printed beside figures that depend on it.
inline double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

} // namespace bench

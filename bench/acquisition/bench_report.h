// Figures in a form scripts/bench collects: one line each, easy to read as they are.
//   FIGURE <name> <value> <unit>
//   RATIO  <name> <value> target >= <target>   (or <= for ceilings)
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

namespace bench {

inline void Figure(const char* name, double value, const char* unit) {
    std::printf("FIGURE %-44s %14.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

inline void Ratio(const char* name, double value, const char* relation, double target) {
    const bool met = relation[0] == '>' ? value >= target : value <= target;
    std::printf("RATIO  %-44s %14.3f target %s %g %s\n", name, value, relation, target,
                met ? "met" : "NOT MET");
    std::fflush(stdout);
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

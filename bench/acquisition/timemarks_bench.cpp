// The time-mark statistics over a full buffer, beside a vectorised read of the same memory
// (a sum) in the same run: the statistics run once per data word, so they should cost about
// what reading the words costs.
#include <cstdint>
#include <functional>
#include <vector>

#include "bench_report.h"
#include "timemarkstats.h"

namespace {

constexpr std::int32_t kWords = 100001; // the worker's BufferCapacity

// Kept out of line so the sum is compiled like a real read of the buffer, not folded.
[[gnu::noinline]] std::uint32_t SumWords(const std::uint32_t* words, std::int32_t count) {
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        sum += words[i];
    }
    return sum;
}

volatile std::uint64_t sink;

std::function<void()> Stats(const std::vector<std::uint32_t>& marks, TimeMarkStats& stats) {
    return [&marks, &stats] {
        std::uint64_t periods = 0;
        stats.Consume(marks.data(), kWords, [&](const MarkChange& c) {
            periods += static_cast<std::uint64_t>(c.Period);
            return false;
        });
        sink = periods + static_cast<std::uint64_t>(stats.WordCounter);
    };
}

} // namespace

int main() {
    // 3125 words between marks: a 1 s mark at 3125 Hz. And a change at every word.
    std::vector<std::uint32_t> stepping(kWords);
    std::vector<std::uint32_t> every_word(kWords);
    for (std::int32_t i = 0; i < kWords; ++i) {
        stepping[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i / 3125 + 1);
        every_word[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i + 1);
    }
    TimeMarkStats stepping_stats;
    TimeMarkStats every_word_stats;
    const std::vector<double> best = bench::BestSecondsPerCall({
        [&] { sink = SumWords(stepping.data(), kWords); },
        Stats(stepping, stepping_stats),
        Stats(every_word, every_word_stats),
    });
    const double read_s = best[0];
    const double stepping_s = best[1];
    const double every_s = best[2];

    bench::Figure("timemarks.read_words_per_s", kWords / read_s, "words/s");
    bench::Figure("timemarks.stats_stepping_3125_words_per_s", kWords / stepping_s, "words/s");
    bench::Figure("timemarks.stats_every_word_words_per_s", kWords / every_s, "words/s");
    bench::Target("timemarks.stepping_vs_read", read_s / stepping_s, ">=", 0.8);
    bench::Figure("timemarks.every_word_vs_read", read_s / every_s, "ratio (no target)");
    return 0;
}

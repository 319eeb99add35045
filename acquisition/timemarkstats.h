// Counting of data words between changes of the time-mark word, with the MIN and MAX of those
// counts. A value type so that the worker, the tests and the benchmark drive the same code.
#pragma once

#include <cstdint>
#include <limits>

// One change of the time-mark word, as reported to the caller of TimeMarkStats::Consume.
struct MarkChange {
    std::int32_t Period = 0;   // words since the previous change, the changing word included
    std::int32_t Index = 0;    // position of the changing word in the block consumed
    bool Counted = false;      // false for the changes left out at the start of a run
    std::int32_t MaxWords = 0; // after this change's comparison (shown when Counted)
    std::int32_t MinWords = 0;
};

struct TimeMarkStats {
    static constexpr std::int32_t SkippedChanges = 5;
    static constexpr std::int32_t MinWordsAtRestart = 1000000;

    // The crate's counters run before a module starts, so the marks of the run's first word,
    // whenever it comes, are the starting marks: that word is no change, and the first change
    // is a real step of the marks (its period the part of an interval since the run began).
    // START/SEC read 0 until a word has arrived.
    std::int32_t WordCounter = 0;
    std::uint16_t LastStartMark = 0;
    std::uint16_t LastSecMark = 0;
    bool MarksTaken = false;
    std::int32_t SkipCount = SkippedChanges;
    std::int32_t MinWords = MinWordsAtRestart;
    std::int32_t MaxWords = 0;

    // Goes through marks[0..count-1] in order. At every change, onChange(const MarkChange&) is
    // called; when it returns true the statistics restart (MIN and MAX only: the changes left
    // out at the start of a run are never left out again).
    template <typename OnChange>
    void Consume(const std::uint32_t* marks, std::int32_t count, OnChange&& onChange);

private:
    void AddWords(std::int32_t words) {
        // WordCounter stops at its largest value rather than wrapping into negative periods.
        constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
        WordCounter = words > top - WordCounter ? top : WordCounter + words;
    }
};

// Index of the first entry of marks[from..count-1] that differs from `last`, or `count`.
std::int32_t FindMarkChange(const std::uint32_t* marks, std::int32_t from, std::int32_t count,
                            std::uint32_t last);

template <typename OnChange>
void TimeMarkStats::Consume(const std::uint32_t* marks, std::int32_t count, OnChange&& onChange) {
    if (!MarksTaken && count > 0) {
        LastStartMark = static_cast<std::uint16_t>(marks[0] >> 16);
        LastSecMark = static_cast<std::uint16_t>(marks[0] & 0xFFFFu);
        MarksTaken = true;
    }
    std::uint32_t last = (std::uint32_t{LastStartMark} << 16) | LastSecMark;
    std::int32_t from = 0;
    while (from < count) {
        // Marks that change at every word never pay for the call.
        const std::int32_t at =
            marks[from] != last ? from : FindMarkChange(marks, from, count, last);
        if (at == count) {
            AddWords(count - from);
            return;
        }
        AddWords(at - from + 1);
        last = marks[at];
        MarkChange change;
        change.Period = WordCounter;
        change.Index = at;
        WordCounter = 0;
        LastStartMark = static_cast<std::uint16_t>(last >> 16);
        LastSecMark = static_cast<std::uint16_t>(last & 0xFFFFu);
        if (SkipCount > 0) {
            --SkipCount;
        } else {
            change.Counted = true;
            if (change.Period > MaxWords) {
                MaxWords = change.Period;
            }
            if (change.Period < MinWords) {
                MinWords = change.Period;
            }
        }
        change.MaxWords = MaxWords;
        change.MinWords = MinWords;
        if (onChange(static_cast<const MarkChange&>(change))) {
            MaxWords = 0;
            MinWords = MinWordsAtRestart;
        }
        from = at + 1;
    }
}

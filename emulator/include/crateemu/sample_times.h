// When the words of one LTR11 acquisition are converted, on the module's own clock. Conversion
// c begins at own time first + c x P (first: the module's first whole own tick at or after the
// start, P: prescaler x (divider + 1)), at the least crate tick at which the module's
// oscillator gets there, and is finished when the next one begins. Word w of the stream is
// conversion w + (conversions lost before it): a loss makes the conversions after it come later
// while the words stay numbered one after another.
//
// A mark at crate tick M shows in every word sampled at a tick >= M, so the words sampled before
// M are those whose conversion's own time is at most floor(F(M - 1)): one evaluation of the
// oscillator per mark, none per word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "crateemu/oscillator.h"

namespace crateemu {

class SampleTimes {
public:
    // `clock` must outlive this.
    SampleTimes(const Oscillator& clock, std::int64_t start_tick, std::int64_t period);

    // Words sampled at a crate tick before `tick`.
    std::uint64_t words_before(std::int64_t tick) const {
        return words_below(conversions_through(clock_->floor_at(tick - 1)));
    }
    // Words whose conversion has finished by `tick`.
    std::uint64_t words_ready(std::int64_t tick) const {
        const std::int64_t begun = conversions_through(clock_->floor_at(tick));
        return words_below(begun > 0 ? begun - 1 : 0);
    }
    // The crate tick word w is sampled at, and the one its conversion is finished at.
    std::int64_t tick_of(std::uint64_t w) const;
    std::int64_t ready_tick(std::uint64_t w) const;

    // The next `count` conversions beginning at or after `tick`, and not before word
    // `not_before`, do not happen; returns the first word converted later for it, or nothing
    // (and nothing changed) when kMaxLosses losses have been made already.
    static constexpr std::size_t kMaxLosses = 100000;
    std::optional<std::uint64_t> lose(std::int64_t tick, std::uint64_t count,
                                      std::uint64_t not_before);

private:
    struct Loss {
        std::uint64_t from_word; // this and every later word ...
        std::uint64_t lost;      // ... is conversion word + lost, until the next entry
    };

    // Conversions begun at own times <= own.
    std::int64_t conversions_through(std::int64_t own) const {
        return own < first_ ? 0 : (own - first_) / period_ + 1;
    }
    // Words whose conversion number is below `conversions`.
    std::uint64_t words_below(std::int64_t conversions) const;
    std::int64_t conversion_of(std::uint64_t w) const;

    const Oscillator* clock_;
    std::int64_t first_;
    std::int64_t period_;
    std::vector<Loss> losses_; // ordered by from_word; the first is {0, 0}
};

} // namespace crateemu

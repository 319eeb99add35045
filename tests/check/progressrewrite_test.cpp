// The progress line's redraws: with the terminal's erase sequence as before, and on a console
// that takes none, blanks that cover exactly what the longer line before left.
#include "run/progressrewrite.h"

#include <gtest/gtest.h>

namespace check {
namespace {

TEST(ProgressRewrite, ATerminalThatErasesGetsItsSequence) {
    ProgressRewrite rewrite(true);
    EXPECT_EQ(rewrite.Show("1.0 s of 30 s changes 1"), "\r1.0 s of 30 s changes 1\x1b[K");
    EXPECT_EQ(rewrite.Show("1.5 s"), "\r1.5 s\x1b[K");
    EXPECT_EQ(rewrite.Clear(), "\r\x1b[K");
}

TEST(ProgressRewrite, WithoutTheSequenceBlanksCoverTheRestOfTheLongerLine) {
    ProgressRewrite rewrite(false);
    struct Step {
        std::string shown; // empty: cleared
        std::string written;
    };
    const std::vector<Step> steps = {
        {"changes 12, MIN 3125", "\rchanges 12, MIN 3125"},
        {"changes 9", "\rchanges 9           "}, // 11 blanks over the 11 columns left
        {"changes 10 ±1", "\rchanges 10 ±1"},    // "±" is one column, two bytes
        {"", "\r             \r"},
        {"a", "\ra"}, // nothing left to cover after a clear
    };
    for (const Step& step : steps) {
        const std::string written = step.shown.empty() ? rewrite.Clear() : rewrite.Show(step.shown);
        EXPECT_EQ(written, step.written) << step.shown;
        EXPECT_EQ(written.find('\x1b'), std::string::npos);
    }
}

} // namespace
} // namespace check

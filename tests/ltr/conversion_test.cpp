// The table-driven conversion against the per-word reference: same status, same count, the same
// values bit for bit and nothing written past them, over configurations, ranges, calibrations,
// block starts and lengths, and a fault of each kind at every position. And the pair splitting
// of the receive path.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "ltr11_convert.h"
#include "ltrapidefine.h"
#include "pairs.h"
#include "wire/ltr11_words.h"

namespace {

using wire::ltr11::make_word;

// One case of the parameterised suite. The calibration array holds four entries, as many as the
// two range bits of a table byte can select.
struct Setup {
    const char* name;
    std::int32_t channels;
    std::array<wire::Calibration, 4> calibration;
};

// Googletest finds this by argument-dependent lookup and prints a failing parameter by its name;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const Setup& s, std::ostream* os) {
    *os << s.name;
}

ltr::Ltr11Config config_of(const Setup& s) {
    ltr::Ltr11Config c;
    c.channel_count = s.channels;
    // Entries from s.channels onwards keep what Ltr11Config gives them, so a conversion that read
    // past the channel count would not see these bytes.
    for (std::int32_t i = 0; i < s.channels; ++i) {
        // Every range, single-ended and differential inputs, repeated bytes in one table.
        const auto range = static_cast<std::uint8_t>((i * 5 + 1) % 4);
        // The range goes into bits 6 and 7, and the low four bits are the channel number modulo
        // 16. Channels 0 to 3 get 0x60, 0x81, 0xC2 and 0x23. Channel 17 gets 0x81 again, like
        // channel 1, so a byte alone does not tell the position in a long table.
        c.table[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>((range << 6) | ((i % 3 == 0) ? 0x20 : 0) | (i % 16));
    }
    c.calibration = s.calibration;
    return c;
}

// A stream of valid words starting `lead` words before a frame start.
std::vector<std::uint32_t> stream(const ltr::Ltr11Config& c, std::size_t lead, std::size_t n) {
    // Must not be zero, because the position below is a remainder by it.
    const auto channels = static_cast<std::size_t>(c.channel_count);
    std::vector<std::uint32_t> words(n);
    const std::int16_t codes[] = {0, 1, -1, 32767, -32768, 1234, -4321, 77};
    for (std::size_t i = 0; i < n; ++i) {
        // Adding channels * 8 keeps the unsigned subtraction from wrapping and, being a multiple
        // of channels, leaves the remainder alone. With 3 channels and lead 1 the positions run 23
        // % 3 = 2, then 0, 1, 2: one word, then a frame start.
        const std::size_t pos = (i + channels * 8 - lead % channels) % channels;
        // The eight codes shift by one after every eight words, so a value taken from the wrong
        // index is likely to show. The cast wraps at the ends: word 11 is 32767 + 1, which becomes
        // -32768.
        words[i] = make_word(static_cast<std::uint32_t>(pos), c.table[pos],
                             static_cast<std::int16_t>(codes[i % 8] + static_cast<int>(i / 8)));
    }
    return words;
}

// Runs both conversions on the same words under the four flag combinations. A failed ASSERT leaves
// only this function, so the caller's loops go on to their next case.
void expect_same(const ltr::Ltr11Config& c, const std::vector<std::uint32_t>& words,
                 const std::string& what) {
    // One object serves all four combinations, so a convert call that left state behind would
    // disturb the next one.
    const ltr::Ltr11Conversion fast(c);
    for (int flags = 0; flags < 4; ++flags) {
        // Bit 0 is calibrate and bit 1 is volts: flags 2 in a failure message means volts without
        // calibration.
        const bool calibrate = (flags & 1) != 0;
        const bool volts = (flags & 2) != 0;
        // Two extra elements stand behind the block as guards. Both vectors start with the same
        // filler, so an element neither conversion writes compares equal.
        std::vector<double> want(words.size() + 2, -777.0);
        std::vector<double> got(words.size() + 2, -777.0);
        // The sizes go in as the word count and come back as the converted count, which is why
        // each conversion needs its own variable.
        auto want_size = static_cast<std::int32_t>(words.size());
        auto got_size = want_size;
        const std::int32_t want_status =
            ltr::convert_words(c, words.data(), want.data(), want_size, calibrate, volts);
        const std::int32_t got_status =
            fast.convert(words.data(), got.data(), got_size, calibrate, volts);
        ASSERT_EQ(got_status, want_status) << what << " flags " << flags;
        ASSERT_EQ(got_size, want_size) << what << " flags " << flags;
        // The loop covers the whole vector and not just got_size values. After a fault the places
        // behind the bad word, and the guards, must therefore match the reference too.
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Comparing bits tells 0.0 from -0.0 and accepts identical NaNs, neither of which ==
            // on doubles would do.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
                << what << " flags " << flags << " value " << i << ": " << got[i] << " vs "
                << want[i];
        }
    }
}

class Conversion : public ::testing::TestWithParam<Setup> {};

TEST_P(Conversion, EqualsTheReferenceOnValidBlocks) {
    const ltr::Ltr11Config c = config_of(GetParam());
    const ltr::Ltr11Conversion fast(c);
    // This has to be an ASSERT: with a period of 0, period - 1 below would wrap to an enormous
    // length.
    ASSERT_GT(fast.period(), 0u);
    // The period must hold whole frames, or the expected positions would shift from one pass to
    // the next.
    EXPECT_EQ(fast.period() % static_cast<std::size_t>(c.channel_count), 0u);
    const std::size_t period = fast.period();
    // A block may begin at a frame start, one word before it, or just after the first word of a
    // frame. Small channel counts make some of these coincide.
    for (std::size_t lead :
         {std::size_t{0}, std::size_t{1}, static_cast<std::size_t>(c.channel_count - 1)}) {
        // These lengths are the empty block, a single word, one period with its two neighbours,
        // and several periods with a tail.
        for (std::size_t n :
             {std::size_t{0}, std::size_t{1}, period - 1, period, period + 1, 3 * period + 7}) {
            expect_same(c, stream(c, lead, n),
                        "lead " + std::to_string(lead) + " length " + std::to_string(n));
        }
    }
}

TEST_P(Conversion, EqualsTheReferenceWithAFaultAtEveryPosition) {
    const ltr::Ltr11Config c = config_of(GetParam());
    const std::size_t period = ltr::Ltr11Conversion(c).period();
    // With more than one channel the block starts in mid-frame, so the faults also hit the words
    // before the first frame start.
    const std::size_t lead = c.channel_count > 1 ? 1 : 0;
    // Two periods and five words put faults in the first pass, in a repeated pass and in the tail.
    const std::vector<std::uint32_t> good = stream(c, lead, 2 * period + 5);
    // Lambdas without captures convert to this plain function pointer.
    struct Fault {
        const char* name;
        std::uint32_t (*apply)(std::uint32_t);
    };
    // Each entry alters one field: the top three bits, the five position bits from bit 24, or the
    // byte from bit 16. A word whose position is already 0 or 31 passes through its fault
    // unchanged; the block is then valid and the two conversions must still agree.
    const Fault faults[] = {
        {"untagged", [](std::uint32_t w) { return w & 0x1FFFFFFFu; }},
        {"other tag", [](std::uint32_t w) { return w ^ 0x20000000u; }},
        {"next position", [](std::uint32_t w) { return w ^ 0x01000000u; }},
        {"position 0", [](std::uint32_t w) { return w & 0xE0FFFFFFu; }},
        {"position 31", [](std::uint32_t w) { return w | 0x1F000000u; }},
        {"channel byte", [](std::uint32_t w) { return w ^ 0x00010000u; }},
        {"range bits", [](std::uint32_t w) { return w ^ 0x00400000u; }},
        {"zero", [](std::uint32_t) { return 0u; }},
    };
    for (const Fault& f : faults) {
        for (std::size_t at = 0; at < good.size(); ++at) {
            // A fresh copy keeps the block to one fault, so `at` in the message names the only
            // altered word.
            std::vector<std::uint32_t> words = good;
            words[at] = f.apply(words[at]);
            expect_same(c, words, std::string(f.name) + " at " + std::to_string(at));
        }
    }
}

// The counts reach 32, the most that a five-bit position can number. The last argument turns the
// setup's name into the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Setups, Conversion,
    ::testing::Values(
        Setup{"OneChannelIdentity", 1, {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}}},
        Setup{"OneChannelCalibrated", 1, {{{12.5, 1.02}, {-3, 0.97}, {0.25, 1.5}, {-100, 2}}}},
        Setup{"TwoChannels", 2, {{{-7, 0.5}, {3, 1.25}, {1e-3, 0.999}, {40, 1.0001}}}},
        Setup{"ThreeChannels", 3, {{{10, 1.5}, {-4, 0.5}, {0, 1}, {0, 2}}}},
        Setup{"SevenChannels", 7, {{{1, 1}, {2, 2}, {3, 3}, {4, 4}}}},
        Setup{"ThirtyOneChannels", 31, {{{-0.5, 1.1}, {0.5, 0.9}, {-1e5, 1e-3}, {1e5, 1e3}}}},
        Setup{"ThirtyTwoChannels", 32, {{{5, 1.01}, {-5, 0.99}, {0, 1}, {2, 1}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionOutsideTheModulesLimits, UsesTheReferenceThroughout) {
    // A channel count the module never accepts builds no tables and still converts like the
    // reference (which stops at the first word out of order).
    ltr::Ltr11Config c;
    c.channel_count = 0;
    c.table[0] = 0x20;
    const ltr::Ltr11Conversion fast(c);
    EXPECT_EQ(fast.period(), 0u);
    // The words are written by hand because stream() would divide by a channel count of zero.
    expect_same(c, {make_word(0, 0x20, 5), make_word(1, 0, 6), make_word(0, 0x20, 7)}, "count 0");
}

std::vector<std::byte> pairs_of(const std::vector<std::uint32_t>& words,
                                const std::vector<std::uint32_t>& marks) {
    // Each pair takes eight bytes, the word first and its mark after it. marks must be at least as
    // long as words.
    std::vector<std::byte> bytes(words.size() * 8);
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            // Shifting gives the low byte first whatever the host's byte order: 0xA0000000 becomes
            // 00 00 00 A0.
            bytes[i * 8 + static_cast<std::size_t>(b)] =
                std::byte{static_cast<std::uint8_t>(words[i] >> (8 * b))};
            bytes[i * 8 + 4 + static_cast<std::size_t>(b)] =
                std::byte{static_cast<std::uint8_t>(marks[i] >> (8 * b))};
        }
    }
    return bytes;
}

TEST(SplitPairs, LittleEndianPairsIntoTwoArraysOrOne) {
    std::vector<std::uint32_t> words, marks;
    for (std::uint32_t i = 0; i < 37; ++i) { // odd, past any vector width
        words.push_back(0xA0000000u | (i * 0x01020304u));
        marks.push_back(0x12345678u ^ (i << 20));
    }
    std::vector<std::byte> bytes = pairs_of(words, marks);
    // Unaligned source: the pairs follow a 12-byte frame header in the receive buffer.
    std::vector<std::byte> shifted(bytes.size() + 3);
    std::memcpy(shifted.data() + 3, bytes.data(), bytes.size());

    // One spare element in each array keeps its filler unless split_pairs writes past the count.
    std::vector<std::uint32_t> data(words.size() + 1, 0xDEADBEEF), m(words.size() + 1, 0xDEADBEEF);
    ltr::split_pairs(shifted.data() + 3, words.size(), data.data(), m.data());
    EXPECT_EQ(std::vector<std::uint32_t>(data.begin(), data.end() - 1), words);
    EXPECT_EQ(std::vector<std::uint32_t>(m.begin(), m.end() - 1), marks);
    EXPECT_EQ(data.back(), 0xDEADBEEFu);
    EXPECT_EQ(m.back(), 0xDEADBEEFu);

    std::vector<std::uint32_t> only(words.size() + 1, 0xDEADBEEF);
    // A null mark array means that the marks are dropped; the words must still land without gaps.
    ltr::split_pairs(bytes.data(), words.size(), only.data(), nullptr);
    EXPECT_EQ(std::vector<std::uint32_t>(only.begin(), only.end() - 1), words);
    EXPECT_EQ(only.back(), 0xDEADBEEFu);

    // One array for both: each place ends with the mark, as a word-then-mark copy leaves it.
    std::vector<std::uint32_t> same(words.size(), 0);
    ltr::split_pairs(bytes.data(), words.size(), same.data(), same.data());
    EXPECT_EQ(same, marks);
}

} // namespace

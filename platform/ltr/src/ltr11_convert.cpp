#include "ltr11_convert.h"

#include <algorithm>

#include "ltrapidefine.h"
#include "wire/ltr11_words.h"

namespace ltr {
namespace {

namespace w = wire::ltr11;

// Words before the first frame start belong to a frame that began in an earlier block; they are
// skipped, but a word that is no data word at all is a fault wherever it stands. Returns the
// index of the first frame start (or `total`), or -1 on such a fault.
std::int32_t first_frame_start(const std::uint32_t* src, std::int32_t total) {
    std::int32_t i = 0;
    while (i < total && w::position_of(src[i]) != 0) {
        if (!w::has_tag(src[i])) {
            return -1;
        }
        ++i;
    }
    return i;
}

// Per-word classification and arithmetic from src[i], which must be the start of a frame.
std::int32_t convert_exact(const Ltr11Config& config, const std::uint32_t* src, std::int32_t i,
                           std::int32_t total, double* dest, std::int32_t& written, bool calibrate,
                           bool volts) {
    const auto channels = static_cast<std::uint32_t>(config.channel_count);
    std::uint32_t position = 0;
    for (; i < total; ++i) {
        const std::uint32_t word = src[i];
        if (!w::has_tag(word)) {
            return LTR11_ERROR_DATA_FORMAT;
        }
        if (w::position_of(word) != position) {
            return LTR11_ERROR_DATA_ORDER;
        }
        const std::uint8_t byte = w::channel_byte_of(word);
        if (byte != config.table[position]) {
            return LTR11_ERROR_DATA_FORMAT;
        }
        const unsigned range = w::range_of(byte);
        const std::int16_t raw = w::code_of(word);
        double value = raw;
        if (calibrate) {
            const auto& c = config.calibration[range];
            value = w::calibrated_code(raw, c.offset, c.gain);
        }
        if (volts) {
            value = w::volts_for_code(value, range);
        }
        dest[written++] = value;
        position = position + 1 == channels ? 0 : position + 1;
    }
    return LTR_OK;
}

struct Tables {
    const std::uint32_t* expected;
    const double* offset;
    const double* gain;
    const double* full_scale;
    std::size_t period;
};

// Converts the words from a frame start on, one table run at a time, up to the first run that
// holds a word other than the expected one; returns the number of words converted. Each run is
// checked before anything of it is written: a run with a fault is left to the reference, which
// writes the values before the faulty word and no further.
template <bool Calibrate, bool Volts>
[[gnu::always_inline]] inline std::size_t runs_body(const Tables& t, const std::uint32_t* src,
                                                    std::size_t total, double* dest) {
    std::size_t i = 0;
    while (i < total) {
        const std::size_t n = std::min(t.period, total - i);
        const std::uint32_t* s = src + i;
        std::uint32_t mismatch = 0;
        for (std::size_t j = 0; j < n; ++j) {
            mismatch |= (s[j] >> 16) ^ t.expected[j];
        }
        if (mismatch != 0) {
            break;
        }
        double* d = dest + i;
        for (std::size_t j = 0; j < n; ++j) {
            // The same operations in the same order as calibrated_code and volts_for_code.
            double value = static_cast<double>(static_cast<std::int16_t>(s[j] & 0xFFFFu));
            if constexpr (Calibrate) {
                value = (value + t.offset[j]) * t.gain[j];
            }
            if constexpr (Volts) {
                value = value / w::kCodeFullScale * t.full_scale[j];
            }
            d[j] = value;
        }
        i += n;
    }
    return i;
}

// The division of the volts arithmetic bounds the loop; wider vectors where the processor has
// them nearly halve its cost. Only plain IEEE operations are enabled (no fused multiply-add), so
// every variant gives the same bits. Not under ThreadSanitizer: the clones' resolver runs while the
// program is loaded, before the sanitizer's runtime is up, and its instrumented code crashes there.
// Nor on Windows: the clones are picked by an ELF ifunc resolver, which PE has no counterpart of.
#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
#define LTR_NO_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LTR_NO_VECTOR_CLONES
#endif
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(LTR_NO_VECTOR_CLONES)
#define LTR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LTR_VECTOR_CLONES
#endif

LTR_VECTOR_CLONES std::size_t runs_codes(const Tables& t, const std::uint32_t* src,
                                         std::size_t total, double* dest) {
    return runs_body<false, false>(t, src, total, dest);
}
LTR_VECTOR_CLONES std::size_t runs_calibrated(const Tables& t, const std::uint32_t* src,
                                              std::size_t total, double* dest) {
    return runs_body<true, false>(t, src, total, dest);
}
LTR_VECTOR_CLONES std::size_t runs_volts(const Tables& t, const std::uint32_t* src,
                                         std::size_t total, double* dest) {
    return runs_body<false, true>(t, src, total, dest);
}
LTR_VECTOR_CLONES std::size_t runs_calibrated_volts(const Tables& t, const std::uint32_t* src,
                                                    std::size_t total, double* dest) {
    return runs_body<true, true>(t, src, total, dest);
}

template <bool Calibrate, bool Volts>
std::size_t convert_runs(const Tables& t, const std::uint32_t* src, std::size_t total,
                         double* dest) {
    if constexpr (Calibrate) {
        return Volts ? runs_calibrated_volts(t, src, total, dest)
                     : runs_calibrated(t, src, total, dest);
    } else {
        return Volts ? runs_volts(t, src, total, dest) : runs_codes(t, src, total, dest);
    }
}

} // namespace

std::int32_t convert_words(const Ltr11Config& config, const std::uint32_t* src, double* dest,
                           std::int32_t& size, bool calibrate, bool volts) {
    const std::int32_t total = size;
    const std::int32_t start = first_frame_start(src, total);
    size = 0;
    if (start < 0) {
        return LTR11_ERROR_DATA_FORMAT;
    }
    return convert_exact(config, src, start, total, dest, size, calibrate, volts);
}

Ltr11Conversion::Ltr11Conversion(const Ltr11Config& config) : config_(config) {
    const std::int32_t channels = config.channel_count;
    if (channels < 1 || channels > static_cast<std::int32_t>(wire::kChannelTableSize)) {
        return;
    }
    const auto c = static_cast<std::size_t>(channels);
    period_ = (kMinPeriod + c - 1) / c * c;
    for (std::size_t j = 0; j < period_; ++j) {
        const std::uint32_t position = static_cast<std::uint32_t>(j % c);
        const std::uint8_t byte = config.table[position];
        const unsigned range = w::range_of(byte);
        expected_[j] = w::make_word(position, byte, 0) >> 16;
        offset_[j] = config.calibration[range].offset;
        gain_[j] = config.calibration[range].gain;
        full_scale_[j] = w::kRangeVolts[range];
    }
}

std::int32_t Ltr11Conversion::convert(const std::uint32_t* src, double* dest, std::int32_t& size,
                                      bool calibrate, bool volts) const {
    if (period_ == 0) {
        return convert_words(config_, src, dest, size, calibrate, volts);
    }
    if (calibrate) {
        return volts ? run<true, true>(src, dest, size) : run<true, false>(src, dest, size);
    }
    return volts ? run<false, true>(src, dest, size) : run<false, false>(src, dest, size);
}

template <bool Calibrate, bool Volts>
std::int32_t Ltr11Conversion::run(const std::uint32_t* src, double* dest,
                                  std::int32_t& size) const {
    const std::int32_t total = size;
    const std::int32_t start = first_frame_start(src, total);
    size = 0;
    if (start < 0) {
        return LTR11_ERROR_DATA_FORMAT;
    }
    const Tables tables{expected_.data(), offset_.data(), gain_.data(), full_scale_.data(),
                        period_};
    const std::size_t done = convert_runs<Calibrate, Volts>(
        tables, src + start, static_cast<std::size_t>(total - start), dest);
    std::int32_t written = static_cast<std::int32_t>(done);
    // A run with a word other than the expected one: the reference finds it and its status.
    const std::int32_t status =
        convert_exact(config_, src, start + written, total, dest, written, Calibrate, Volts);
    size = written;
    return status;
}

} // namespace ltr

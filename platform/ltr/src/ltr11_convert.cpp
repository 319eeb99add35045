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
    std::int32_t i = first_frame_start(src, total);
    size = 0;
    if (i < 0) {
        return LTR11_ERROR_DATA_FORMAT;
    }
    const std::uint32_t* expected = expected_.data();
    const double* offset = offset_.data();
    const double* gain = gain_.data();
    const double* full_scale = full_scale_.data();
    std::int32_t written = 0;
    while (i < total) {
        const std::size_t n = std::min(period_, static_cast<std::size_t>(total - i));
        const std::uint32_t* s = src + i;
        // Checked before anything of the run is written: values stop at the faulty word.
        std::uint32_t mismatch = 0;
        for (std::size_t j = 0; j < n; ++j) {
            mismatch |= (s[j] >> 16) ^ expected[j];
        }
        if (mismatch != 0) {
            const std::int32_t status =
                convert_exact(config_, src, i, total, dest, written, Calibrate, Volts);
            size = written;
            return status;
        }
        double* d = dest + written;
        for (std::size_t j = 0; j < n; ++j) {
            // The same operations in the same order as calibrated_code and volts_for_code.
            double value = static_cast<double>(static_cast<std::int16_t>(s[j] & 0xFFFFu));
            if constexpr (Calibrate) {
                value = (value + offset[j]) * gain[j];
            }
            if constexpr (Volts) {
                value = value / w::kCodeFullScale * full_scale[j];
            }
            d[j] = value;
        }
        i += static_cast<std::int32_t>(n);
        written += static_cast<std::int32_t>(n);
    }
    size = written;
    return LTR_OK;
}

} // namespace ltr

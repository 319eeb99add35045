#include "ltr11_convert.h"

#include "ltrapidefine.h"
#include "wire/ltr11_words.h"

namespace ltr {

std::int32_t convert_words(const Ltr11Config& config, const std::uint32_t* src, double* dest,
                           std::int32_t& size, bool calibrate, bool volts) {
    namespace w = wire::ltr11;
    const std::int32_t total = size;
    // Words before the first frame start belong to a frame that began in an earlier block; they
    // are skipped, but a word that is no data word at all is a fault wherever it stands.
    std::int32_t i = 0;
    while (i < total && w::position_of(src[i]) != 0) {
        if (!w::has_tag(src[i])) {
            size = 0;
            return LTR11_ERROR_DATA_FORMAT;
        }
        ++i;
    }
    const auto channels = static_cast<std::uint32_t>(config.channel_count);
    std::uint32_t position = 0;
    std::int32_t written = 0;
    for (; i < total; ++i) {
        const std::uint32_t word = src[i];
        if (!w::has_tag(word)) {
            size = written;
            return LTR11_ERROR_DATA_FORMAT;
        }
        if (w::position_of(word) != position) {
            size = written;
            return LTR11_ERROR_DATA_ORDER;
        }
        const std::uint8_t byte = w::channel_byte_of(word);
        if (byte != config.table[position]) {
            size = written;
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
    size = written;
    return LTR_OK;
}

} // namespace ltr

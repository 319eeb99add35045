// Any bytes as one frame: decoding must not crash or read outside the input, and whatever
// decodes must encode back to the very same bytes (the format has no slack).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wire/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    auto decoded = wire::decode(bytes);
    if (wire::ok(decoded)) {
        const auto again = wire::encode(std::get<wire::Envelope>(decoded));
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) {
            std::abort();
        }
    }
    auto header = wire::decode_header(bytes);
    if (wire::ok(header) && size >= wire::kHeaderSize) {
        const auto& h = std::get<wire::FrameHeader>(header);
        auto view = wire::decode_data_view(h, bytes.subspan(wire::kHeaderSize));
        if (wire::ok(view)) {
            const auto& v = std::get<wire::DataView>(view);
            std::vector<std::uint32_t> words(v.count), marks(v.count);
            v.copy(0, v.count, words.data(), marks.data());
            for (std::uint32_t i = 0; i < v.count; ++i) {
                if (words[i] != v.word(i) || marks[i] != v.mark(i)) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}

// Any bytes as a stream, cut into reads whose sizes come from the input itself. Every frame the
// assembler hands out must lie inside what was fed and carry the payload its header announced;
// once broken it must stay broken.
#include <cstdlib>

#include "wire/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 64;
    const std::span<const std::byte> stream(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    wire::FrameAssembler assembler;
    std::size_t fed = 0;
    std::size_t framed = 0;
    bool broken = false;
    while (fed < stream.size()) {
        const std::size_t n = std::min(step, stream.size() - fed);
        assembler.feed(stream.subspan(fed, n));
        fed += n;
        for (;;) {
            auto next = assembler.next();
            if (!wire::ok(next)) {
                broken = true;
                break;
            }
            if (broken) {
                std::abort();
            }
            auto& frame = std::get<std::optional<wire::FrameAssembler::Frame>>(next);
            if (!frame) {
                break;
            }
            if (frame->payload.size() != frame->header.payload_size ||
                frame->header.payload_size > wire::kMaxPayload) {
                std::abort();
            }
            framed += wire::kHeaderSize + frame->payload.size();
            if (framed > fed) {
                std::abort();
            }
            (void)wire::decode_payload(frame->header, frame->payload);
        }
        if (!broken && assembler.buffered() != fed - framed) {
            std::abort();
        }
    }
    return 0;
}

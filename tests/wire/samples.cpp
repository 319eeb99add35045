/*
 * Supplies the wire tests with one envelope per message type and with helpers that read or
 * overwrite little-endian numbers in encoded frames. A test encodes an envelope, then changes a
 * length, type, flag or count in the bytes to spoil it. The list is built anew on each call, so
 * tests share no state.
 */
#include "samples.h"

namespace wiretest {

std::vector<wire::Envelope> samples() {
    using namespace wire;
    // The characters not given are zero, while full uses all 16.
    const Serial a{'E', 'M', 'U', '0', '0', '0', '0', '0', '1'};
    const Serial full{'0', '1', '2', '3', '4', '5', '6', '7',
                      '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    ModuleList modules;
    modules.status = -12;
    for (std::size_t i = 0; i < modules.ids.size(); ++i) {
        // Each slot gets its own id, so swapped entries would show.
        modules.ids[i] = static_cast<std::uint16_t>(0x0B0B + i);
    }
    SetAdc adc{0, 2, 3, {}, 0, 74, 64};
    for (std::size_t i = 0; i < adc.channel_table.size(); ++i) {
        adc.channel_table[i] = static_cast<std::uint8_t>(0x20 + i);
    }
    Data data;
    data.sequence = 7;
    data.first_word = 0x1'0000'0001ull;
    data.words = {0xA0000001u, 0xA1000002u, 0xFFFFFFFFu};
    data.marks = {0x00010002u, 0x00010002u, 0u};
    return {
        {1, Hello{}},
        {1, HelloReply{kMagic, 1, -7}},
        {2, StatusReply{-24}},
        {3, OpenCrate{full, 9}},
        {4, GetCrates{}},
        {4, CrateList{0, {a, full, Serial{}}}},
        {5, GetModules{}},
        {5, modules},
        {6, OpenModule{ModuleKind::Ltr021, a, 16}},
        {6, ModuleOpened{0, 3, {Calibration{-1.5, 1.01}, {2.0, 0.99}, {0.0, 1.0}, {-0.25, 2.0}}}},
        {7, adc},
        {7, AdcReply{0, 3.125}},
        {8, StartAcquisition{}},
        {9, StopAcquisition{}},
        {0, data},
        {0, Overflow{-22, 123456789012ull}},
        {10, SetSyncType{6}},
    };
}

std::uint32_t get32(const std::vector<std::byte>& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        // The bytes 04 03 02 01 give 0x01020304.
        v |= std::to_integer<std::uint32_t>(b[at + i]) << (8 * i);
    }
    return v;
}

void put32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        // The cast keeps the lowest eight bits. The index isn't checked, so four bytes must exist
        // from at onwards.
        b[at + i] = static_cast<std::byte>(v >> (8 * i));
    }
}

void put16(std::vector<std::byte>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::byte>(v);
    b[at + 1] = static_cast<std::byte>(v >> 8);
}

} // namespace wiretest

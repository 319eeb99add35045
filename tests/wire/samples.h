// One message of every type with every field away from its default, for round trips and for
// building malformed frames from well-formed ones.
#pragma once

#include <vector>

#include "wire/codec.h"

namespace wiretest {

std::vector<wire::Envelope> samples();

// Reads a little-endian u32 / writes one into a frame, for patching headers and counts.
std::uint32_t get32(const std::vector<std::byte>& b, std::size_t at);
void put32(std::vector<std::byte>& b, std::size_t at, std::uint32_t v);
void put16(std::vector<std::byte>& b, std::size_t at, std::uint16_t v);

} // namespace wiretest

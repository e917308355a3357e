// The checksum of the undo file's records and of the sector contents they name.
#pragma once

#include <cstdint>
#include <span>

namespace tessel {

// CRC-32 (the polynomial of zip and PNG), continued from crc when one is given.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace tessel

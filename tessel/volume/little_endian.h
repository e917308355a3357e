// The little-endian reads of what a volume stores: the boot sector's fields, FAT entries,
// directory slots. The undo file's checksum reads its input in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

inline std::uint16_t get_le16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t get_le32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return get_le16(bytes, offset) | std::uint32_t{get_le16(bytes, offset + 2)} << 16;
}

}  // namespace tessel

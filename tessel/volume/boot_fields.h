// Where the boot sector keeps the volume's fields, and the little-endian reads of them and of
// FAT entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

// Fields every FAT type has.
inline constexpr std::size_t boot_bytes_per_sector = 11;
inline constexpr std::size_t boot_sectors_per_cluster = 13;
inline constexpr std::size_t boot_reserved_sectors = 14;
inline constexpr std::size_t boot_fat_count = 16;
inline constexpr std::size_t boot_root_entries = 17;
inline constexpr std::size_t boot_total_sectors = 19;
inline constexpr std::size_t boot_media_byte = 21;
inline constexpr std::size_t boot_sectors_per_fat = 22;
inline constexpr std::size_t boot_sectors_per_track = 24;
inline constexpr std::size_t boot_heads = 26;
inline constexpr std::size_t boot_hidden_sectors = 28;
// Fields of the larger volumes, FAT32's own from byte 36 on.
inline constexpr std::size_t boot_total_sectors_32 = 32;
inline constexpr std::size_t boot_sectors_per_fat_32 = 36;
inline constexpr std::size_t boot_ext_flags = 40;
inline constexpr std::size_t boot_root_cluster = 44;

inline std::uint16_t get_le16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t get_le32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return get_le16(bytes, offset) | std::uint32_t{get_le16(bytes, offset + 2)} << 16;
}

}  // namespace tessel

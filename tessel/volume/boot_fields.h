// Where the boot sector keeps the volume's fields; they are read through little_endian.h.
#pragma once

#include "tessel/volume/little_endian.h"

#include <cstddef>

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
// Fields of the larger volumes, FAT32's own from byte 36 on.
inline constexpr std::size_t boot_total_sectors_32 = 32;
inline constexpr std::size_t boot_sectors_per_fat_32 = 36;
inline constexpr std::size_t boot_ext_flags = 40;
inline constexpr std::size_t boot_root_cluster = 44;

}  // namespace tessel

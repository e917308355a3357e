// The layout --any-fat takes from a boot sector: the FAT type decided by the count of clusters,
// as the FAT definition decides it (never by the label string), unless the boot sector has
// FAT32's own fields in use; the 32-bit fields, and FAT32's root cluster and active FAT.
#pragma once

#include "tessel/volume/media.h"

#include <cstdint>
#include <span>

namespace tessel {

// Clusters below this count make a 12-bit FAT, below the next a 16-bit one; from it on 32-bit.
inline constexpr std::uint32_t fat16_smallest_count = 4085;
inline constexpr std::uint32_t fat32_smallest_count = 65525;

// The boot sector's fields with their full widths: the 16-bit sector size, the 32-bit total
// sectors where the 16-bit field holds 0, FAT32's sectors per FAT, root cluster and active FAT.
// A 16-bit FAT size of 0 with a 32-bit one, and no root entries, make the volume FAT32 even
// below fat32_smallest_count clusters, as mkfs.fat makes small FAT32 volumes.
DiskLayout any_fat_layout(std::span<const std::uint8_t> boot_sector);

// The clusters of the data area: what the FAT type is decided by. 0 when the regions leave none.
std::uint32_t count_of_clusters(const DiskLayout& layout);

// Whether --any-fat can take the volume: sectors of 512 to 4,096 bytes, clusters a power of two
// of sectors, at least one FAT with an entry for every cluster, the regions inside the volume,
// and for FAT32 a root cluster in the data area and an active FAT the volume has.
bool any_fat_layout_is_supported(const DiskLayout& layout);

}  // namespace tessel

// An exFAT volume's boot region: recognising its boot sector, the fields the walk needs, the
// checks that the regions they give lie in order inside the volume, the checksum that guards
// the region, and the volume flags.
#pragma once

#include "tessel/volume/boot_fields.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

// Where the boot sector keeps its fields.
inline constexpr std::size_t exfat_file_system_name = 3;  // "EXFAT   "
inline constexpr std::size_t exfat_must_be_zero = 11;     // 53 bytes where FAT keeps its fields
inline constexpr std::size_t exfat_must_be_zero_length = 53;
inline constexpr std::size_t exfat_volume_length = 72;  // 64-bit, in sectors
inline constexpr std::size_t exfat_fat_offset = 80;
inline constexpr std::size_t exfat_fat_length = 84;
inline constexpr std::size_t exfat_cluster_heap_offset = 88;
inline constexpr std::size_t exfat_cluster_count = 92;
inline constexpr std::size_t exfat_first_cluster_of_root = 96;
inline constexpr std::size_t exfat_file_system_revision = 104;
inline constexpr std::size_t exfat_volume_flags = 106;  // 16-bit
inline constexpr std::size_t exfat_bytes_per_sector_shift = 108;
inline constexpr std::size_t exfat_sectors_per_cluster_shift = 109;
inline constexpr std::size_t exfat_number_of_fats = 110;
inline constexpr std::size_t exfat_percent_in_use = 112;
inline constexpr std::size_t exfat_boot_signature = 510;
inline constexpr std::uint16_t exfat_boot_signature_value = 0xAA55;

// The boot region: the boot sector and ten sectors more under the checksum that fills the
// twelfth; its backup follows at sector 12.
inline constexpr unsigned exfat_checksummed_sectors = 11;
inline constexpr unsigned exfat_checksum_sector = 11;
inline constexpr unsigned exfat_boot_region_sectors = 12;
inline constexpr unsigned exfat_backup_boot_region = 12;

// VolumeFlags.
inline constexpr std::uint16_t exfat_flag_active_fat = 0x0001;  // the second FAT and bitmap
inline constexpr std::uint16_t exfat_flag_volume_dirty = 0x0002;
inline constexpr std::uint16_t exfat_flag_media_failure = 0x0004;

// The limits the fields keep.
inline constexpr std::uint8_t exfat_least_sector_shift = 9;     // 512 bytes
inline constexpr std::uint8_t exfat_largest_sector_shift = 12;  // 4,096 bytes
inline constexpr std::uint8_t exfat_largest_cluster_shift = 25;  // bytes: 32 MB
inline constexpr std::uint32_t exfat_largest_cluster_count = 0xFFFFFFF5;  // 2^32 - 11
inline constexpr std::uint32_t exfat_first_data_cluster = 2;
inline constexpr std::uint32_t exfat_fat_region_start = 24;  // past both boot regions
inline constexpr std::uint64_t exfat_least_volume_bytes = 1 << 20;

inline std::uint64_t get_le64(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return get_le32(bytes, offset) | std::uint64_t{get_le32(bytes, offset + 4)} << 32;
}

// The boot sector's fields, in sectors and clusters as the volume keeps them.
struct ExfatLayout {
    std::uint64_t VolumeLength = 0;
    std::uint32_t FatOffset = 0;
    std::uint32_t FatLength = 0;
    std::uint32_t ClusterHeapOffset = 0;
    std::uint32_t ClusterCount = 0;
    std::uint32_t FirstClusterOfRootDirectory = 0;
    std::uint16_t FileSystemRevision = 0;
    std::uint16_t VolumeFlags = 0;
    std::uint8_t BytesPerSectorShift = 0;
    std::uint8_t SectorsPerClusterShift = 0;
    std::uint8_t NumberOfFats = 0;
    std::uint16_t BootSignature = 0;
};

// What is wrong with a boot sector's fields, the first found in the order they are checked.
enum class ExfatLayoutFault {
    none,
    boot_signature,        // no 0xAA55 at the end of the boot sector's first 512 bytes
    revision,              // a major revision other than 1
    sector_shift,          // a sector outside 512 to 4,096 bytes
    cluster_shift,         // a cluster over 32 MB
    fat_count,             // neither one FAT nor two
    volume_length,         // under 1 MB
    fat_offset,            // the FAT inside the boot regions
    fat_length,            // a FAT too short for the clusters
    cluster_heap_offset,   // the heap before the end of the FATs
    cluster_count,         // none, more than the format allows, or the heap past the volume's end
    root_cluster,          // the root's first cluster not a cluster of the heap
};

// The name "EXFAT   " over 53 zero bytes: FAT's fields are absent, so no FAT reader takes it.
bool is_exfat_boot_sector(std::span<const std::uint8_t> boot_sector);

// Of a whole boot sector, 512 bytes at least.
ExfatLayout read_exfat_layout(std::span<const std::uint8_t> boot_sector);
ExfatLayoutFault check_exfat_layout(const ExfatLayout& layout);

inline std::uint32_t exfat_bytes_per_sector(const ExfatLayout& layout)
{
    return std::uint32_t{1} << layout.BytesPerSectorShift;
}

inline std::uint32_t exfat_sectors_per_cluster(const ExfatLayout& layout)
{
    return std::uint32_t{1} << layout.SectorsPerClusterShift;
}

inline std::uint32_t exfat_bytes_per_cluster(const ExfatLayout& layout)
{
    return exfat_bytes_per_sector(layout) << layout.SectorsPerClusterShift;
}

// Whether a cluster number names a cluster of the heap (they are numbered from 2).
inline bool exfat_cluster_in_heap(const ExfatLayout& layout, std::uint32_t cluster)
{
    return cluster >= exfat_first_data_cluster && cluster - exfat_first_data_cluster < layout.ClusterCount;
}

// The first sector of a cluster of the heap; 64-bit, as a volume may pass 2^32 sectors.
inline std::uint64_t exfat_cluster_sector(const ExfatLayout& layout, std::uint32_t cluster)
{
    return layout.ClusterHeapOffset +
           (std::uint64_t{cluster - exfat_first_data_cluster} << layout.SectorsPerClusterShift);
}

// The checksum of the boot sector and the ten after it (sectors of `bytes_per_sector`), the
// boot sector's VolumeFlags and PercentInUse left out: those change without a new checksum.
std::uint32_t exfat_boot_checksum(std::span<const std::uint8_t> sectors, std::uint32_t bytes_per_sector);

// Whether a boot region (12 sectors) holds in its last sector nothing but its checksum.
bool exfat_boot_checksum_matches(std::span<const std::uint8_t> region, std::uint32_t bytes_per_sector);

// The FAT and allocation bitmap in use: 0 for the first, 1 for the second (of two).
inline unsigned exfat_active_fat(const ExfatLayout& layout)
{
    return layout.NumberOfFats == 2 && (layout.VolumeFlags & exfat_flag_active_fat) ? 1 : 0;
}

inline bool exfat_volume_dirty(const ExfatLayout& layout)
{
    return (layout.VolumeFlags & exfat_flag_volume_dirty) != 0;
}

inline bool exfat_media_failure(const ExfatLayout& layout)
{
    return (layout.VolumeFlags & exfat_flag_media_failure) != 0;
}

}  // namespace tessel

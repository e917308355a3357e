// The layout of a volume of any FAT type, from its boot sector.
#include "tessel/volume/fat_type.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/limits.h"
#include "tessel/volume/boot_fields.h"

namespace tessel {
namespace {

// Bit 7 of the extended flags: the FATs are not mirrored, and bits 0-3 name the one in use.
constexpr std::uint16_t fats_not_mirrored = 0x80;
constexpr std::uint16_t active_fat_bits = 0x0F;

constexpr std::uint32_t fat_reserved_entries = 2;
// The highest cluster number a 28-bit entry may hold below its reserved values.
constexpr std::uint32_t most_fat32_clusters = 0x0FFFFFF5;

bool power_of_two(std::uint32_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// The sum of the regions before the data area, which a boot sector can make larger than 32 bits.
std::uint64_t regions_before_data(const DiskLayout& layout)
{
    return layout.reserved_sectors + std::uint64_t{layout.sectors_per_fat} * layout.fat_count + layout.dir_sectors;
}

std::uint8_t fat_bits_for(std::uint32_t clusters)
{
    if (clusters < fat16_smallest_count)
        return 12;
    return clusters < fat32_smallest_count ? 16 : 32;
}

}  // namespace

std::uint32_t count_of_clusters(const DiskLayout& layout)
{
    std::uint64_t before = regions_before_data(layout);
    if (layout.sectors_per_cluster == 0 || before >= layout.total_sectors)
        return 0;
    return static_cast<std::uint32_t>((layout.total_sectors - before) / layout.sectors_per_cluster);
}

DiskLayout any_fat_layout(std::span<const std::uint8_t> boot)
{
    DiskLayout layout;
    layout.bytes_per_sector = static_cast<std::uint16_t>(get_le16(boot, boot_bytes_per_sector));
    layout.sectors_per_cluster = boot[boot_sectors_per_cluster];
    layout.reserved_sectors = static_cast<std::uint16_t>(get_le16(boot, boot_reserved_sectors));
    layout.fat_count = boot[boot_fat_count];
    layout.root_entries = static_cast<std::uint16_t>(get_le16(boot, boot_root_entries));
    layout.total_sectors = get_le16(boot, boot_total_sectors);
    if (layout.total_sectors == 0)
        layout.total_sectors = get_le32(boot, boot_total_sectors_32);
    layout.media_byte = boot[boot_media_byte];
    layout.sectors_per_fat = get_le16(boot, boot_sectors_per_fat);
    bool declared_fat32 = false;
    if (layout.sectors_per_fat == 0) {
        layout.sectors_per_fat = get_le32(boot, boot_sectors_per_fat_32);
        declared_fat32 = layout.sectors_per_fat != 0 && layout.root_entries == 0;
    }
    layout.sectors_per_track = static_cast<std::uint16_t>(get_le16(boot, boot_sectors_per_track));
    layout.heads = static_cast<std::uint16_t>(get_le16(boot, boot_heads));
    if (layout.bytes_per_sector != 0) {
        std::uint32_t root_bytes = std::uint32_t{layout.root_entries} * dir_entry_size;
        layout.dir_sectors = (root_bytes + layout.bytes_per_sector - 1) / layout.bytes_per_sector;
    }
    // A boot sector that keeps its FAT size in FAT32's field and has no root region is FAT32
    // whatever its count, as the systems that read the volume take it.
    layout.fat_bits = declared_fat32 ? 32 : fat_bits_for(count_of_clusters(layout));
    layout.fat_start = layout.reserved_sectors;
    // Past 32 bits the regions are refused by any_fat_layout_is_supported; they need not be right.
    layout.dir_start = static_cast<std::uint32_t>(layout.reserved_sectors +
                                                  std::uint64_t{layout.sectors_per_fat} * layout.fat_count);
    layout.data_start = layout.dir_start + layout.dir_sectors;
    if (layout.fat_bits == 32) {
        layout.root_cluster = get_le32(boot, boot_root_cluster);
        std::uint32_t flags = get_le16(boot, boot_ext_flags);
        if ((flags & fats_not_mirrored) != 0)
            layout.active_fat = static_cast<std::uint8_t>(flags & active_fat_bits);
    }
    return layout;
}

bool any_fat_layout_is_supported(const DiskLayout& layout)
{
    std::uint32_t sector = layout.bytes_per_sector;
    if (!power_of_two(sector) || sector < smallest_any_fat_sector_size || sector > largest_sector_size ||
        !power_of_two(layout.sectors_per_cluster) || layout.reserved_sectors == 0 || layout.fat_count == 0 ||
        layout.sectors_per_fat == 0)
        return false;
    std::uint32_t clusters = count_of_clusters(layout);
    if (clusters == 0 || regions_before_data(layout) > layout.total_sectors)
        return false;
    // Entries 0 and 1 hold no cluster. A cluster size smaller than the one the volume was made
    // with counts more clusters than its FAT has entries for.
    std::uint64_t fat_entries = std::uint64_t{layout.sectors_per_fat} * sector * 8 / layout.fat_bits;
    if (std::uint64_t{clusters} + fat_reserved_entries > fat_entries)
        return false;
    if (layout.fat_bits != 32)
        return layout.root_entries != 0;
    // FAT32 keeps no root region, and its root is a chain in the data area.
    return layout.root_entries == 0 && clusters <= most_fat32_clusters && layout.active_fat < layout.fat_count &&
           layout.root_cluster >= fat_reserved_entries && layout.root_cluster < clusters + fat_reserved_entries;
}

}  // namespace tessel

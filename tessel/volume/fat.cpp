// The FAT image: entries of 12 bits (two packed into every three bytes), 16 bits or 32 bits (of
// which the low 28 count), read and never written.
#include "tessel/volume/fat.h"

#include "tessel/volume/boot_fields.h"
#include "tessel/write/dir_geometry.h"
#include "tessel/write/sector_io.h"

#include <algorithm>

namespace tessel {
namespace {

constexpr std::uint32_t fat32_entry_mask = 0x0FFFFFFF;

// The largest value an entry of the layout's width holds.
std::uint32_t entry_mask(const DiskLayout& layout)
{
    switch (layout.fat_bits) {
    case 32:
        return fat32_entry_mask;
    case 16:
        return 0xFFFF;
    default:
        return 0xFFF;
    }
}

std::uint32_t twelve_bit_entry(std::span<const std::uint8_t> fat, std::uint32_t cluster)
{
    std::size_t offset = fat_entry_offset(cluster);
    if (offset + 1 >= fat.size())
        return 0;  // no such entry in the image: a free entry, which no chain may use
    unsigned low = fat[offset];
    unsigned high = fat[offset + 1];
    return (cluster % 2 == 0) ? low + 256 * (high & 0x0F) : (low & 0xF0) / 16 + 16 * high;
}

std::uint32_t wide_entry(std::span<const std::uint8_t> fat, std::uint32_t cluster, unsigned bytes)
{
    std::size_t offset = std::size_t{cluster} * bytes;
    if (offset + bytes > fat.size())
        return 0;
    return bytes == 4 ? get_le32(fat, offset) : get_le16(fat, offset);
}

bool already_in_table(const ClusterTable& table, std::uint32_t sector)
{
    return std::ranges::find(table.cluster_sectors, sector) != table.cluster_sectors.end();
}

}  // namespace

bool cluster_in_volume(std::uint32_t cluster, std::uint32_t last)
{
    return cluster >= first_data_cluster && cluster <= last;
}

std::uint32_t bad_cluster_mark(const DiskLayout& layout)
{
    return entry_mask(layout) - 8;
}

std::uint32_t chain_end_mark(const DiskLayout& layout)
{
    return entry_mask(layout) - 7;
}

bool ends_chain(const DiskLayout& layout, std::uint32_t entry)
{
    return entry >= chain_end_mark(layout);
}

std::uint32_t fat_entry_offset(std::uint32_t cluster)
{
    // floor(3n / 2), the same as rounding n * 1.5 - 0.4 to the nearest whole number.
    return cluster + cluster / 2;
}

std::uint32_t next_cluster(const TesselRun& run, std::uint32_t cluster)
{
    std::span<const std::uint8_t> fat(run.fat_buffer);
    switch (run.layout.fat_bits) {
    case 32:
        return wide_entry(fat, cluster, 4) & fat32_entry_mask;
    case 16:
        return wide_entry(fat, cluster, 2);
    default:
        return twelve_bit_entry(fat, cluster);
    }
}

std::uint32_t first_sector_of_cluster(const DiskLayout& layout, std::uint32_t cluster)
{
    return layout.data_start + (cluster - first_data_cluster) * layout.sectors_per_cluster;
}

std::uint32_t last_cluster(const DiskLayout& layout)
{
    if (layout.sectors_per_cluster == 0 || layout.total_sectors <= layout.data_start)
        return 1;
    std::uint64_t clusters = (layout.total_sectors - layout.data_start) / layout.sectors_per_cluster;
    std::uint64_t fat_bytes = std::uint64_t{layout.sectors_per_fat} * layout.bytes_per_sector;
    std::uint64_t fat_entries = fat_bytes * 8 / layout.fat_bits;
    std::uint64_t last = std::min(clusters + 1, fat_entries == 0 ? 0 : fat_entries - 1);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(last, bad_cluster_mark(layout) - 1));
}

bool first_fat_agrees(TesselRun& run, std::uint32_t first_cluster, std::uint32_t cluster_count)
{
    const DiskLayout& layout = run.layout;
    if (layout.active_fat == 0)
        return true;
    // Only FAT32 names a FAT in use, and its entries never straddle a sector.
    constexpr std::uint32_t entry_bytes = 4;
    SectorRequest kept = run.request;
    std::vector<std::uint8_t> sector(layout.bytes_per_sector);
    std::uint32_t sector_read = 0;  // the first FAT's sector in `sector`; 0, the boot sector, for none
    bool agrees = true;
    std::uint32_t cluster = first_cluster;
    for (std::uint32_t i = 0; i < cluster_count && agrees; ++i) {
        std::uint64_t offset = std::uint64_t{cluster} * entry_bytes;
        auto wanted = static_cast<std::uint32_t>(layout.fat_start + offset / layout.bytes_per_sector);
        if (wanted != sector_read) {
            transfer_sectors(run, Direction::read, sector, wanted, 1);
            sector_read = wanted;
        }
        std::uint32_t next = next_cluster(run, cluster);
        std::uint32_t in_first = get_le32(sector, offset % layout.bytes_per_sector) & fat32_entry_mask;
        // Two end marks end the chain alike, whichever of them each FAT holds.
        agrees = in_first == next || (ends_chain(layout, in_first) && ends_chain(layout, next));
        cluster = next;
    }
    run.request = kept;
    return agrees;
}

ChainStatus collect_chain(const TesselRun& run, std::uint32_t first_cluster, ClusterTable& table)
{
    table.cluster_sectors.clear();
    table.cluster_count = 0;
    std::uint32_t last = last_cluster(run.layout);
    std::size_t most = most_directory_clusters(run);
    std::uint32_t cluster = first_cluster;
    while (true) {
        if (!cluster_in_volume(cluster, last))
            return ChainStatus::damaged;
        std::uint32_t sector = first_sector_of_cluster(run.layout, cluster);
        // Within the volume distinct clusters have distinct first sectors, so a repeated
        // sector is a loop.
        if (already_in_table(table, sector))
            return ChainStatus::damaged;
        if (table.cluster_count == most)
            return ChainStatus::too_long;
        table.cluster_sectors.push_back(sector);
        std::uint32_t next = next_cluster(run, cluster);
        ++table.cluster_count;
        if (ends_chain(run.layout, next))
            return ChainStatus::complete;
        cluster = next;
    }
}

}  // namespace tessel

// The 12-bit FAT image: two entries packed into every three bytes, read and never written.
#include "tessel/fat.h"

#include <algorithm>

namespace tessel {

std::uint16_t fat_entry_offset(std::uint16_t cluster)
{
    // floor(3n / 2), the same as rounding n * 1.5 - 0.4 to the nearest whole number.
    return static_cast<std::uint16_t>(cluster + cluster / 2);
}

std::uint16_t next_cluster(const TesselRun& run, std::uint16_t cluster)
{
    std::size_t offset = fat_entry_offset(cluster);
    if (offset + 1 >= run.fat_buffer.size())
        return 0;  // no such entry in the image: a free entry, which no chain may use
    unsigned low = run.fat_buffer[offset];
    unsigned high = run.fat_buffer[offset + 1];
    unsigned value = (cluster % 2 == 0) ? low + 256 * (high & 0x0F) : (low & 0xF0) / 16 + 16 * high;
    return static_cast<std::uint16_t>(value);
}

std::uint16_t first_sector_of_cluster(const DiskLayout& layout, std::uint16_t cluster)
{
    return static_cast<std::uint16_t>(layout.data_start + (cluster - 2) * layout.sectors_per_cluster);
}

std::uint16_t last_cluster(const DiskLayout& layout)
{
    if (layout.sectors_per_cluster == 0 || layout.total_sectors <= layout.data_start)
        return 1;
    unsigned clusters = (layout.total_sectors - layout.data_start) / layout.sectors_per_cluster;
    unsigned fat_bytes = std::min<std::size_t>(
        std::size_t{layout.sectors_per_fat} * layout.bytes_per_sector, fat_buffer_size);
    unsigned fat_entries = fat_bytes * 2 / 3;
    unsigned last = std::min(clusters + 1, fat_entries == 0 ? 0u : fat_entries - 1);
    return static_cast<std::uint16_t>(std::min(last, unsigned{bad_cluster_mark} - 1));
}

namespace {

bool cluster_in_volume(std::uint16_t cluster, std::uint16_t last)
{
    return cluster >= first_data_cluster && cluster <= last;
}

bool already_in_table(const ClusterTable& table, std::uint16_t sector)
{
    auto recorded = std::span(table.cluster_sectors).first(table.cluster_count);
    return std::find(recorded.begin(), recorded.end(), sector) != recorded.end();
}

}  // namespace

ChainStatus collect_chain(const TesselRun& run, std::uint16_t first_cluster, ClusterTable& table)
{
    table.cluster_sectors.fill(0);
    table.cluster_count = 0;
    std::uint16_t last = last_cluster(run.layout);
    std::uint16_t cluster = first_cluster;
    while (true) {
        if (!cluster_in_volume(cluster, last))
            return ChainStatus::damaged;
        std::uint16_t sector = first_sector_of_cluster(run.layout, cluster);
        // Within the volume distinct clusters have distinct first sectors, so a repeated
        // sector is a loop.
        if (already_in_table(table, sector))
            return ChainStatus::damaged;
        if (table.cluster_count == cluster_table_size)
            return ChainStatus::too_long;
        table.cluster_sectors[table.cluster_count] = sector;
        std::uint16_t next = next_cluster(run, cluster);
        ++table.cluster_count;
        if (next >= chain_end_mark)
            return ChainStatus::complete;
        cluster = next;
    }
}

}  // namespace tessel

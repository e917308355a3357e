// Read-only access to the 12-bit FAT image in fat_buffer: entry offsets, chain following and the
// cluster table of one subdirectory.
#pragma once

#include "tessel/run_state.h"

#include <array>
#include <cstdint>

namespace tessel {

inline constexpr std::size_t cluster_table_size = 32;
inline constexpr std::uint16_t first_data_cluster = 2;
// 0xFF7 marks a bad cluster, which no chain may hold; 0xFF8-0xFFF end a chain.
inline constexpr std::uint16_t bad_cluster_mark = 0xFF7;
inline constexpr std::uint16_t chain_end_mark = 0xFF8;

// A subdirectory's chain as the first logical sector of each cluster, in chain order.
struct ClusterTable {
    std::array<std::uint16_t, cluster_table_size> cluster_sectors{};
    std::uint16_t cluster_count = 0;
};

enum class ChainStatus {
    complete,
    too_long,  // more clusters than the table holds
    damaged,   // a free, reserved or bad entry before the end mark, a cluster past the volume, a loop
};

std::uint16_t fat_entry_offset(std::uint16_t cluster);
std::uint16_t next_cluster(const TesselRun& run, std::uint16_t cluster);
std::uint16_t first_sector_of_cluster(const DiskLayout& layout, std::uint16_t cluster);

// The highest cluster number the volume has: limited by its data area and by the entries that
// the FAT read into fat_buffer holds. Below 2 when the volume has no cluster at all.
std::uint16_t last_cluster(const DiskLayout& layout);

// Fills the table with the chain that starts at first_cluster. Nothing past the table is ever
// recorded; a chain that leaves the volume, or comes back to a cluster it holds, is reported
// as damaged rather than followed.
ChainStatus collect_chain(const TesselRun& run, std::uint16_t first_cluster, ClusterTable& table);

}  // namespace tessel

// Read-only access to the FAT image in fat_buffer: entries of the layout's width, their marks,
// chain following and the cluster table of one directory.
#pragma once

#include "tessel/limits.h"
#include "tessel/run_state.h"

#include <cstdint>
#include <vector>

namespace tessel {

inline constexpr std::uint32_t first_data_cluster = 2;

enum class ChainStatus {
    complete,
    too_long,  // more clusters than the run takes for a directory
    damaged,   // a free, reserved or bad entry before the end mark, a cluster past the volume, a loop
};

// The marks of the layout's entry width: a bad cluster (FF7, FFF7, FFFFFF7), which no chain may
// hold, and the first of the end marks (FF8, FFF8, FFFFFF8), up to the largest entry; the
// values between the last cluster a FAT can number and the bad mark are reserved.
std::uint32_t bad_cluster_mark(const DiskLayout& layout);
std::uint32_t chain_end_mark(const DiskLayout& layout);

// The byte offset of a 12-bit entry: two entries share every three bytes.
std::uint32_t fat_entry_offset(std::uint32_t cluster);

// The entry for cluster, of the layout's width; FAT32's top four bits are no part of it. An
// entry the FAT image does not hold reads as free.
std::uint32_t next_cluster(const TesselRun& run, std::uint32_t cluster);
std::uint32_t first_sector_of_cluster(const DiskLayout& layout, std::uint32_t cluster);

// The highest cluster number the volume has: limited by its data area and by the entries its
// FAT holds. Below 2 when the volume has no cluster at all.
std::uint32_t last_cluster(const DiskLayout& layout);

// Whether cluster numbers one of the volume's clusters, from 2 up to last (last_cluster's).
bool cluster_in_volume(std::uint32_t cluster, std::uint32_t last);

// Whether an entry ends a chain.
bool ends_chain(const DiskLayout& layout, std::uint32_t entry);

// Whether the first FAT links the chain of cluster_count clusters from first_cluster as the FAT
// the run reads does. Only where the FATs are not mirrored can they differ; other systems follow
// the first, so a directory written where they differ would read as another one there. Reads
// the first FAT's sectors that hold the entries.
bool first_fat_agrees(TesselRun& run, std::uint32_t first_cluster, std::uint32_t cluster_count);

// Fills the table with the chain that starts at first_cluster, up to the most clusters the run
// takes for a directory. A chain that leaves the volume, or comes back to a cluster it holds, is
// reported as damaged rather than followed.
ChainStatus collect_chain(const TesselRun& run, std::uint32_t first_cluster, ClusterTable& table);

}  // namespace tessel

// An exFAT directory's clusters: the root's FAT chain, or a subdirectory's from its stream
// (one contiguous run where it has no FAT chain), each cluster checked against the heap, the
// allocation bitmap and the FAT's marks, the length against the directory's DataLength.
#pragma once

#include "tessel/directory/exfat_entries.h"
#include "tessel/volume/exfat_boot.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessel {

// FAT entries: 32 bits each, two reserved ones before cluster 2.
inline constexpr std::uint32_t exfat_bad_cluster = 0xFFFFFFF7;
inline constexpr std::uint32_t exfat_end_of_chain = 0xFFFFFFFF;
// The format's largest directory: 8,388,608 entries of 32 bytes.
inline constexpr std::uint64_t exfat_largest_directory_bytes = std::uint64_t{256} << 20;

enum class ExfatChainFault {
    none,
    outside_heap,     // a cluster, or the FAT's link to one, that is no cluster of the heap
    free_in_bitmap,   // a cluster the allocation bitmap calls free
    bad_cluster,      // a link to a cluster marked bad
    loop,             // a cluster met twice
    length_mismatch,  // more or fewer clusters than DataLength, or a length of no whole clusters
    too_long,         // past the largest directory
};

struct ExfatChain {
    std::vector<std::uint32_t> clusters;
    ExfatChainFault fault = ExfatChainFault::none;
    // The cluster found wrong: the one outside the heap, free or met twice, the one whose link
    // is a bad mark, the last one where the length is wrong.
    std::uint32_t at = 0;
};

// Clusters one after another: a file's data as a list of these stays short, however large.
struct ExfatExtent {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool operator==(const ExfatExtent&) const = default;
};

// The clusters of a file's data, or of a table's, as far as they could be followed.
struct ExfatData {
    std::vector<ExfatExtent> extents;
    ExfatChainFault fault = ExfatChainFault::none;
    // The cluster found wrong: the one outside the heap or met twice, the one whose link is a
    // bad mark, the last one reached where the chain is too short or goes on past the length
    // (the first cluster where a length of 0 names one).
    std::uint32_t at = 0;
};

// The FAT entry of a cluster in the active FAT's bytes; an end mark past them.
std::uint32_t exfat_fat_entry(std::span<const std::uint8_t> fat, std::uint32_t cluster);
// Whether the allocation bitmap calls a cluster of the heap in use.
bool exfat_cluster_in_use(std::span<const std::uint8_t> bitmap, std::uint32_t cluster);

// The root directory's chain, from the boot sector's first cluster to the end mark.
ExfatChain exfat_root_chain(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                            std::span<const std::uint8_t> bitmap);
// The same through the FAT alone: the root is read before its entries say where the bitmap is.
ExfatChain exfat_root_chain_in_fat(const ExfatLayout& layout, std::span<const std::uint8_t> fat);
// A chain without a fault checked against the bitmap afterwards: its first free cluster.
ExfatChain exfat_chain_in_bitmap(ExfatChain chain, std::span<const std::uint8_t> bitmap);
// The chain of one of the root's tables (the allocation bitmap, the up-case table): as many
// clusters as data_length bytes fill, linked in the FAT, which such a table always is.
ExfatChain exfat_table_chain(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                             std::uint32_t first_cluster, std::uint64_t data_length);
// A subdirectory's clusters from its stream.
ExfatChain exfat_directory_chain(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                                 std::span<const std::uint8_t> bitmap, const ExfatStream& stream);

// The clusters a stream's data holds: its FAT chain, or its contiguous run, for as many clusters
// as DataLength needs, up to the first fault. Every cluster listed is in the heap and listed
// once, so that whoever keeps account of the clusters may claim them all. The bitmap is not
// asked: a file's clusters that it calls free are still the file's. The layout is one that
// check_exfat_layout passed.
ExfatData exfat_data_clusters(const ExfatLayout& layout, std::span<const std::uint8_t> fat, const ExfatStream& stream);

}  // namespace tessel

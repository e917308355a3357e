// What the walk needs of one exFAT directory image beyond its entry sets: who in it holds
// clusters, for the ledger of the clusters' owners, and the subdirectories its compaction
// leaves, with the sectors of their clusters.
#pragma once

#include "tessel/directory/exfat_entries.h"
#include "tessel/volume/exfat_boot.h"
#include "tessel/volume/exfat_chain.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel {

// An entry that names clusters: a File set's stream extension, a vendor allocation entry or
// any other secondary or benign primary that may hold clusters, or the root's allocation
// bitmap or up-case table.
struct ExfatHolder {
    std::uint32_t set = 0;    // its set's index in ExfatDirectoryEntries::sets
    std::uint32_t entry = 0;  // the entry naming the clusters, numbered in the image from 0
    std::uint8_t type = 0;    // that entry's type
    std::u16string name;      // the File set's name; empty for a set of any other type
    ExfatStream stream;       // first cluster, DataLength, NoFatChain
    bool directory = false;   // a subdirectory's stream: its chain is walked, and its damage refused
};

// Every entry of the image's sets (as read_exfat_entries read them) that holds clusters, in
// the order of the image. A stream that names no cluster and no length (an empty file) holds
// none and is left out; a subdirectory's never is.
std::vector<ExfatHolder> exfat_cluster_holders(std::span<const std::uint8_t> image, const ExfatDirectoryEntries& entries);

// A subdirectory as the compacted image holds it.
struct ExfatChildDirectory {
    std::uint32_t entry = 0;  // its File entry's index in the compacted image
    std::u16string name;
    ExfatStream stream;
};

// The subdirectories in the order of the image, where compact_exfat_entries puts them. The
// image may be the one read or the compacted one, with its own entries: the sets are the same.
std::vector<ExfatChildDirectory> exfat_compacted_subdirectories(std::span<const std::uint8_t> image,
                                                                const ExfatDirectoryEntries& entries);

// A directory's chain, checked as exfat_directory_chain checks it, and the first sector of each
// of its clusters in chain order. The sectors are 32-bit: the run refuses a volume longer than
// 2^32 sectors, and the heap lies inside the volume, so that every cluster of the heap starts
// below 2^32. A cluster that would not (a layout not checked so) is refused as outside the
// heap. On a fault no sector is listed.
struct ExfatDirectoryClusters {
    ExfatChain chain;
    std::vector<std::uint32_t> cluster_sectors;
};

ExfatDirectoryClusters exfat_directory_clusters(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                                                std::span<const std::uint8_t> bitmap, const ExfatStream& stream);
ExfatDirectoryClusters exfat_root_clusters(const ExfatLayout& layout, std::span<const std::uint8_t> fat,
                                           std::span<const std::uint8_t> bitmap);

}  // namespace tessel

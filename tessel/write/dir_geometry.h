// A directory's geometry, for the repack and the check of the tree alike: the bytes of a
// cluster, the slots a directory holds and the transfers it is moved in, the largest directory
// the run takes, and the read of a directory into memory.
#pragma once

#include "tessel/directory/scan.h"
#include "tessel/limits.h"
#include "tessel/volume/media.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessel {

struct ClusterTable;
struct TesselRun;

// Slots 1 and 2 of a subdirectory hold "." and "..", which are never examined.
inline constexpr std::uint32_t first_subdirectory_slot = 3;

// The bytes of one cluster.
inline std::size_t cluster_bytes(const DiskLayout& layout)
{
    return std::size_t{layout.sectors_per_cluster} * layout.bytes_per_sector;
}

// The most clusters a directory's chain may have in this run: more are refused.
std::size_t most_directory_clusters(const TesselRun& run);

// Whether the run takes a directory of this many clusters: the default run only one smaller
// than its 32 KB limit, --any-fat one of up to 65,536 entries.
bool directory_fits(const TesselRun& run, std::size_t clusters);

// The refusal of a directory larger than the run takes.
std::string_view too_large_text(const TesselRun& run);

// Of a directory of this many clusters, how many the repack reads before it refuses it as too
// large: the default run reads every cluster that fits its limit whole.
std::size_t clusters_read_before_refusal(const TesselRun& run, std::size_t clusters);

// The root directory: in its own region, or in the clusters of run.root_clusters (FAT32); and a
// directory held in the clusters of table (a subdirectory when first_slot is 3).
DirectoryPlace root_place(const TesselRun& run);
DirectoryPlace cluster_place(const TesselRun& run, const ClusterTable& table, std::uint32_t first_slot);

// One transfer of a directory: a root in its own region whole, else one cluster, cluster i at
// i times the cluster size in the image.
struct DirectoryPiece {
    std::size_t offset = 0;  // in the image
    std::size_t length = 0;
    std::uint32_t first_sector = 0;
    std::uint32_t sector_count = 0;
};

std::uint32_t piece_count(const DirectoryPlace& place);
DirectoryPiece piece_of(const DiskLayout& layout, const DirectoryPlace& place, std::uint32_t i);

// The bytes of the directory's image: all its pieces.
std::size_t image_bytes(const DiskLayout& layout, const DirectoryPlace& place);

// Every logical sector of the directory, in the order it is written.
std::vector<std::uint32_t> directory_sectors(const DiskLayout& layout, const DirectoryPlace& place);

// The image sized for the whole directory, and its first `pieces` pieces read into it in order;
// a failed read ends the run through report_disk_error.
void read_directory_image(TesselRun& run, const DirectoryPlace& place, std::vector<std::uint8_t>& image,
                          std::uint32_t pieces);

}  // namespace tessel

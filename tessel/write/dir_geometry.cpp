// A directory's geometry, stated once.
#include "tessel/write/dir_geometry.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/directory_form.h"
#include "tessel/limits.h"
#include "tessel/run_state.h"
#include "tessel/texts.h"
#include "tessel/volume/fat.h"
#include "tessel/write/sector_io.h"

#include <algorithm>

namespace tessel {
namespace {

constexpr std::size_t largest_directory_bytes = std::size_t{most_directory_entries} * dir_entry_size;

}  // namespace

std::size_t most_directory_clusters(const TesselRun& run)
{
    std::size_t size = cluster_bytes(run.layout);
    // The default run is bounded by the table alone. A cluster size of 0 takes the same way out,
    // before the division.
    if (!run.any_fat || size == 0)
        return cluster_table_size;
    // At least 1, where a cluster larger than the whole limit would divide to 0.
    return std::max<std::size_t>(1, largest_directory_bytes / size);
}

bool directory_fits(const TesselRun& run, std::size_t clusters)
{
    std::size_t bytes = clusters * cluster_bytes(run.layout);
    // The limits differ at their edge: exactly largest_directory_bytes is taken, exactly
    // dir_buffer_size is not.
    return run.any_fat ? bytes <= largest_directory_bytes : bytes < dir_buffer_size;
}

std::size_t clusters_read_before_refusal(const TesselRun& run, std::size_t clusters)
{
    std::size_t size = cluster_bytes(run.layout);
    if (run.any_fat || size == 0)
        return clusters;
    // This can be one cluster more than directory_fits takes: with the 32 KB limit and clusters of
    // 4,096 bytes, a chain of 10 is read up to 8, while 7 is the most that fits.
    return std::min(clusters, dir_buffer_size / size);
}

std::string_view too_large_text(const TesselRun& run)
{
    return run.any_fat ? too_many_entries : too_many_files;
}

DirectoryPlace root_place(const TesselRun& run)
{
    DirectoryPlace place;
    // run.root_clusters must be filled by now, since the slot count is worked out from its
    // cluster_count.
    if (run.layout.root_cluster != 0)
        place = cluster_place(run, run.root_clusters, 1);
    else
        place.slot_count = run.layout.root_entries;
    // Set outright for both kinds of root, replacing what cluster_place took from
    // first_entry_slot.
    place.first_slot = 1;
    place.child_indent = 5;
    place.fat_bits = run.layout.fat_bits;
    place.any_fat = run.any_fat;
    place.format = run.format;
    return place;
}

DirectoryPlace cluster_place(const TesselRun& run, const ClusterTable& table, std::uint32_t first_slot)
{
    DirectoryPlace place;
    // Only the address is kept, so the table must outlive the place. Its count must not change
    // either: slot_count is fixed here, while piece_count and image_bytes read the table anew.
    place.clusters = &table;
    // The slots the clusters hold, whatever the sector size.
    place.slot_count = static_cast<std::uint32_t>(table.cluster_count * cluster_bytes(run.layout) / dir_entry_size);
    place.first_slot = first_entry_slot(run.format, first_slot);
    place.fat_bits = run.layout.fat_bits;
    place.any_fat = run.any_fat;
    place.format = run.format;
    return place;
}

std::uint32_t piece_count(const DirectoryPlace& place)
{
    return place.clusters == nullptr ? 1 : place.clusters->cluster_count;
}

DirectoryPiece piece_of(const DiskLayout& layout, const DirectoryPlace& place, std::uint32_t i)
{
    // A null table marks the root in its own region, which is a single piece, so i plays no part.
    if (place.clusters == nullptr)
        return {0, std::size_t{layout.dir_sectors} * layout.bytes_per_sector, layout.dir_start, layout.dir_sectors};
    std::size_t size = cluster_bytes(layout);
    // The image holds the clusters in chain order without gaps, wherever they lie on the disk:
    // with clusters of 2,048 bytes, piece 2 starts at byte 4,096.
    return {i * size, size, place.clusters->cluster_sectors[i], layout.sectors_per_cluster};
}

std::size_t image_bytes(const DiskLayout& layout, const DirectoryPlace& place)
{
    if (place.clusters == nullptr)
        return std::size_t{layout.dir_sectors} * layout.bytes_per_sector;
    return place.clusters->cluster_count * cluster_bytes(layout);
}

// Follows the pieces in order, so an entry's position is also its sector's number in the image.
// Clusters of 2 sectors starting at 100 and 60 give 100, 101, 60, 61.
std::vector<std::uint32_t> directory_sectors(const DiskLayout& layout, const DirectoryPlace& place)
{
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t i = 0; i < piece_count(place); ++i) {
        DirectoryPiece piece = piece_of(layout, place, i);
        for (std::uint32_t s = 0; s < piece.sector_count; ++s)
            sectors.push_back(piece.first_sector + s);
    }
    return sectors;
}

// pieces may be fewer than piece_count but not more, as the image has room for the directory's own
// pieces only.
void read_directory_image(TesselRun& run, const DirectoryPlace& place, std::vector<std::uint8_t>& image,
                          std::uint32_t pieces)
{
    // The pieces read are not cleared first: on a large volume that would be as much work again.
    // Held to its size: a buffer grown for a larger directory would otherwise double.
    image.reserve(image_bytes(run.layout, place));
    image.resize(image_bytes(run.layout, place));
    std::size_t read_up_to = 0;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        DirectoryPiece piece = piece_of(run.layout, place, i);
        transfer_sectors(run, Direction::read, std::span(image).subspan(piece.offset, piece.length),
                         piece.first_sector, piece.sector_count);
        read_up_to = piece.offset + piece.length;
    }
    // resize keeps the bytes of a directory read earlier into the same buffer, so whatever was not
    // read now is zeroed; with 0 pieces that is the whole image.
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(read_up_to), image.end(), std::uint8_t{0});
}

}  // namespace tessel

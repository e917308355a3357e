// Moving a directory image between disk and dir_buffer through the one transfer record.
#include "tessel/repack_io.h"

#include "tessel/interruption.h"
#include "tessel/sector_io.h"

#include <cstddef>

namespace tessel {
namespace {

std::size_t cluster_bytes(const DiskLayout& layout)
{
    return std::size_t{layout.sectors_per_cluster} * layout.bytes_per_sector;
}

// The root in one transfer; a subdirectory cluster by cluster, cluster i at i times the cluster
// size in dir_buffer.
void transfer_directory(TesselRun& run, const DirectoryPlace& place, Direction direction)
{
    if (place.clusters == nullptr) {
        transfer_sectors(run, direction, run.dir_buffer, run.layout.dir_start, run.layout.dir_sectors);
        return;
    }
    std::size_t size = cluster_bytes(run.layout);
    for (std::uint16_t i = 0; i < place.clusters->cluster_count; ++i)
        transfer_sectors(run, direction, std::span(run.dir_buffer).subspan(i * size, size),
                         place.clusters->cluster_sectors[i], run.layout.sectors_per_cluster);
}

}  // namespace

void write_directory(TesselRun& run, const DirectoryPlace& place)
{
    // A rehearsal writes nothing, so there is nothing to hold signals for.
    bool rehearsed = run.rehearsal != nullptr;
    if (!rehearsed)
        before_directory_write();
    transfer_directory(run, place, Direction::write);
    if (!rehearsed)
        after_directory_write();
}

void read_directory(TesselRun& run, const DirectoryPlace& place)
{
    transfer_directory(run, place, Direction::read);
}

}  // namespace tessel

// Moving a directory image between disk and dir_buffer through the one transfer record.
#include "tessel/scan.h"

#include "tessel/sector_io.h"

#include <cstddef>

namespace tessel {
namespace {

std::size_t cluster_bytes(const DiskLayout& layout)
{
    return std::size_t{layout.sectors_per_cluster} * layout.bytes_per_sector;
}

void point_at_root(TesselRun& run)
{
    run.request.buffer = std::span(run.dir_buffer);
    run.request.first_sector = run.layout.dir_start;
    run.request.sector_count = run.layout.dir_sectors;
}

// Cluster i of the chain lies at i times the cluster size in dir_buffer.
void point_at_cluster(TesselRun& run, const ClusterTable& table, std::uint16_t i)
{
    std::size_t size = cluster_bytes(run.layout);
    run.request.buffer = std::span(run.dir_buffer).subspan(i * size, size);
    run.request.first_sector = table.cluster_sectors[i];
    run.request.sector_count = run.layout.sectors_per_cluster;
}

}  // namespace

void write_directory(TesselRun& run, const DirectoryPlace& place)
{
    if (place.clusters == nullptr) {
        point_at_root(run);
        write_sectors(run);
        report_disk_error(run);
        return;
    }
    for (std::uint16_t i = 0; i < place.clusters->cluster_count; ++i) {
        point_at_cluster(run, *place.clusters, i);
        write_sectors(run);
        report_disk_error(run);
    }
}

void read_directory(TesselRun& run, const DirectoryPlace& place)
{
    if (place.clusters == nullptr) {
        point_at_root(run);
        read_sectors(run);
        report_disk_error(run);
        return;
    }
    for (std::uint16_t i = 0; i < place.clusters->cluster_count; ++i) {
        point_at_cluster(run, *place.clusters, i);
        read_sectors(run);
        report_disk_error(run);
    }
}

}  // namespace tessel

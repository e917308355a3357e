// An exFAT volume's reads in process, on the disk stand-in: the layout the shared geometry and
// transfers work from, the FAT read only as far as the heap's clusters have entries, the root by
// its chain, and the tables the root names, kept in the run for the walk.
#include "support/console_capture.h"
#include "support/exfat_image.h"
#include "support/exfat_volume.h"
#include "support/tessel_disk_stand_in.h"
#include "support/workspace.h"
#include "tessel/run/tessel.h"
#include "tessel/run_state.h"
#include "tessel/volume/exfat_media.h"
#include "tessel/volume/exfat_upcase.h"
#include "tessel/volume/fat.h"
#include "tessel/volume/media.h"
#include "tessel/write/dir_geometry.h"

#include "dos/program.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace testing_support;

// The run's steps up to its walk, as the run takes them, on the image in the stand-in.
std::unique_ptr<tessel::TesselRun> read_up_to_the_walk(const ExfatImage& image)
{
    disk_stand_in::disk() = disk_stand_in::RecordingDisk{};
    disk_stand_in::disk().image = image.bytes;
    disk_stand_in::disk().sector_size = exfat_sector_bytes(image);
    auto run = std::make_unique<tessel::TesselRun>();
    run->any_fat = true;
    run->dir_buffer.assign(4096, 0);
    begin_console_capture();
    try {
        tessel::transfer_sectors(*run, tessel::Direction::read, run->dir_buffer, 0, 1);
        tessel::describe_media(*run);
        tessel::check_drive_supported(*run);
        tessel::read_fat(*run);
        tessel::check_fat_media(*run);
        tessel::read_root(*run);
    } catch (const dos::ProgramExit& end) {
        ADD_FAILURE() << "the run ended with " << end.status << ": " << visible(console_captured());
    }
    end_console_capture();
    return run;
}

struct GeometryCase {
    const char* name;
    ExfatGeometry geometry;
};

class ExfatGeometryCase : public testing::TestWithParam<GeometryCase> {};

// The shared code's cluster arithmetic lands where the builder put the root, and the root is
// read there cluster by cluster, a cluster of 32 MB being 65,536 sectors of 512 bytes.
TEST_P(ExfatGeometryCase, SharedLayoutPlacesTheRootWhereTheBuilderDid)
{
    ExfatImage image = make_exfat_image(GetParam().geometry);
    auto boot = std::span<const std::uint8_t>(image.bytes).first(exfat_sector_bytes(image));
    tessel::DiskLayout layout = tessel::exfat_disk_layout(tessel::read_exfat_layout(boot));
    EXPECT_EQ(layout.bytes_per_sector, exfat_sector_bytes(image));
    EXPECT_EQ(tessel::cluster_bytes(layout), exfat_cluster_bytes(image));
    EXPECT_EQ(layout.fat_bits, 32);
    EXPECT_EQ(layout.fat_count, 1);
    EXPECT_EQ(layout.fat_start, image.geometry.fat_offset);
    EXPECT_EQ(layout.sectors_per_fat, image.fat_length);
    EXPECT_EQ(layout.dir_start, image.geometry.fat_offset + image.fat_length) << "the undo file's identity region";
    EXPECT_EQ(layout.data_start, image.cluster_heap_offset);
    EXPECT_EQ(layout.total_sectors, image.volume_length);
    EXPECT_EQ(layout.root_cluster, image.root.front());
    EXPECT_EQ(std::size_t{tessel::first_sector_of_cluster(layout, image.root.front())} * layout.bytes_per_sector,
              exfat_cluster_offset(image, image.root.front()));

    auto run = read_up_to_the_walk(image);
    EXPECT_EQ(run->format, tessel::DirectoryFormat::exfat);
    EXPECT_EQ(run->dir_buffer, exfat_directory_bytes(image, image.root));
    ASSERT_EQ(run->root_clusters.cluster_count, image.root.size());
    for (std::size_t i = 0; i < image.root.size(); ++i)
        EXPECT_EQ(std::size_t{run->root_clusters.cluster_sectors[i]} * layout.bytes_per_sector,
                  exfat_cluster_offset(image, image.root[i]));
}

ExfatGeometry geometry(std::uint8_t sector_shift, std::uint8_t cluster_shift, std::uint32_t clusters,
                       std::uint32_t root_clusters)
{
    ExfatGeometry g;
    g.bytes_per_sector_shift = sector_shift;
    g.sectors_per_cluster_shift = cluster_shift;
    g.cluster_count = clusters;
    g.root_clusters = root_clusters;
    return g;
}

INSTANTIATE_TEST_SUITE_P(Geometries, ExfatGeometryCase,
                         testing::Values(GeometryCase{"SectorsOf512ClustersOf512", geometry(9, 0, 4096, 3)},
                                         GeometryCase{"SectorsOf512ClustersOf4K", geometry(9, 3, 256, 2)},
                                         GeometryCase{"SectorsOf4096ClustersOf4K", geometry(12, 0, 256, 2)},
                                         GeometryCase{"SectorsOf512ClustersOf32M", geometry(9, 16, 3, 1)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a root entry of the type says its table is: first cluster and length.
std::pair<std::uint32_t, std::uint64_t> root_table_of(const std::vector<std::uint8_t>& root, std::uint8_t type)
{
    for (std::size_t at = 0; at + 32 <= root.size(); at += 32) {
        if (root[at] != type)
            continue;
        std::uint32_t first = root[at + 20] | root[at + 21] << 8 | root[at + 22] << 16 | std::uint32_t{root[at + 23]} << 24;
        std::uint64_t length = 0;
        for (int i = 7; i >= 0; --i)
            length = length << 8 | root[at + 24 + i];
        return {first, length};
    }
    return {0, 0};
}

// A volume mkfs.exfat made, whose FAT has room for more clusters than its heap holds.
TEST(ExfatReads, KeepTheTablesTheRootNames)
{
    Workspace workspace;
    std::string path = workspace.path("card.img");
    format_exfat_image(path, 64, 4096);
    ExfatImage image = read_exfat_image(load_file_bytes(path));
    auto run = read_up_to_the_walk(image);

    std::uint32_t fat_sectors = ((image.geometry.cluster_count + 2) * 4 + 511) / 512;
    ASSERT_LT(fat_sectors, image.fat_length) << "the volume's FAT has no room past the heap's entries";
    const auto& transfers = disk_stand_in::disk().transfers;
    auto fat_read = std::find_if(transfers.begin(), transfers.end(),
                                 [&](const auto& t) { return t.first_sector == image.geometry.fat_offset; });
    ASSERT_NE(fat_read, transfers.end());
    EXPECT_EQ(fat_read->sector_count, fat_sectors);
    EXPECT_EQ(run->fat_buffer.size(), fat_sectors * 512u);

    std::vector<std::uint8_t> root = exfat_directory_bytes(image, image.root);
    auto [bitmap_first, bitmap_length] = root_table_of(root, 0x81);
    Chain bitmap = exfat_stream_clusters(image, bitmap_first, bitmap_length, false);
    std::vector<std::uint8_t> bitmap_bytes = exfat_directory_bytes(image, bitmap);
    bitmap_bytes.resize((image.geometry.cluster_count + 7) / 8);
    EXPECT_EQ(run->allocation_bitmap, bitmap_bytes);
    // The volume's own table, not one the run assumes: the case of Latin and Greek letters.
    for (auto [lower, upper] : {std::pair<char16_t, char16_t>{u'a', u'A'}, {u'\u00e9', u'\u00c9'}, {u'\u03c9', u'\u03a9'}, {u'1', u'1'}})
        EXPECT_EQ(tessel::upcase_unit(run->upcase_table, lower), upper) << unsigned{lower};
}

}  // namespace

// The volumes mkfs.exfat makes and the FUSE exFAT driver fills for the whole runs: each has the
// layouts the runs are to meet (a directory of several clusters in one run, two whose clusters
// interleave, deleted sets before live ones), checks clean, and comes through the tests' own
// plain compaction clean, every file read back as it was made. The read-back finds a change.
#include "support/exfat_check.h"
#include "support/exfat_image.h"
#include "support/exfat_volume.h"
#include "support/workspace.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace testing_support;

bool fragmented(const ExfatDirectoryRegion& dir)
{
    for (std::size_t i = 1; i < dir.clusters.size(); ++i)
        if (dir.clusters[i] != dir.clusters[i - 1] + 1)
            return true;
    return false;
}

const ExfatDirectoryRegion* directory_at(const ExfatTree& tree, const std::string& path)
{
    auto it = std::find_if(tree.directories.begin(), tree.directories.end(),
                           [&](const ExfatDirectoryRegion& d) { return d.path == path; });
    return it == tree.directories.end() ? nullptr : &*it;
}

class MadeExfatVolumeShape : public ::testing::TestWithParam<ExfatVolumeShape> {};

TEST_P(MadeExfatVolumeShape, HoldsTheLayoutsAndComesThroughAPlainCompaction)
{
    const ExfatVolumeShape& shape = GetParam();
    Workspace space;
    std::string image = space.path("volume.img");
    MadeExfatVolume made = make_exfat_volume(image, space.path("mnt"), shape);
    if (!made.unavailable.empty())
        GTEST_SKIP() << made.unavailable;
    std::vector<std::uint8_t> before = load_file_bytes(image);
    ExfatImage read = read_exfat_image(before);
    EXPECT_EQ(exfat_sector_bytes(read), shape.sector_size);
    EXPECT_EQ(exfat_cluster_bytes(read), shape.cluster_bytes);
    expect_fsck_exfat_clean(image);

    ExfatTree tree = exfat_tree(before);
    EXPECT_TRUE(tree.faults.empty()) << ::testing::PrintToString(tree.faults);
    const ExfatDirectoryRegion* large = directory_at(tree, "/large");
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->no_fat_chain);
    EXPECT_GE(large->clusters.size(), 2u);
    // Two directories grown in turn take clusters by turns once each needs a second one.
    if (shape.cluster_bytes <= 128 << 10) {
        for (const char* side : {"/left", "/right"}) {
            const ExfatDirectoryRegion* dir = directory_at(tree, side);
            ASSERT_NE(dir, nullptr) << side;
            EXPECT_FALSE(dir->no_fat_chain) << side;
            EXPECT_TRUE(fragmented(*dir)) << side;
        }
    }
    std::vector<std::string> gaps = exfat_compaction_faults(before, before);
    for (const char* path : {"/", "/large", "/left", "/right", "/data"}) {
        std::string deleted_first = std::string(path) + ": the deleted entry ";
        EXPECT_TRUE(std::any_of(gaps.begin(), gaps.end(), [&](const std::string& f) { return f.starts_with(deleted_first); }))
            << path << " has no deleted set before a live one";
    }

    std::vector<std::uint8_t> compacted = exfat_compacted_plainly(before);
    expect_exfat_compacted(before, compacted);
    write_file(image, std::string(compacted.begin(), compacted.end()));
    expect_fsck_exfat_clean(image);
    EXPECT_EQ(exfat_tree_differences(image, shape, space.path("mnt"), made.tree), std::vector<std::string>{});
    EXPECT_TRUE(load_file_bytes(image) == compacted) << "reading the volume back changed it";
}

INSTANTIATE_TEST_SUITE_P(Shapes, MadeExfatVolumeShape, ::testing::ValuesIn(exfat_volume_shapes),
                         [](const auto& info) { return std::string(info.param.name); });

// mkfs.exfat and the driver keep to the partition: the master boot record and the sectors after
// it stand as written, the volume from the partition's start on.
TEST(MadeExfatVolumeInAPartition, StandsAfterThePartitionTableAndChecksClean)
{
    const ExfatVolumeShape& shape = exfat_partitioned_shape;
    Workspace space;
    std::string image = space.path("disk.img");
    MadeExfatVolume made = make_exfat_volume(image, space.path("mnt"), shape);
    if (!made.unavailable.empty())
        GTEST_SKIP() << made.unavailable;
    std::vector<std::uint8_t> disk = load_file_bytes(image);
    EXPECT_EQ(disk[510] | disk[511] << 8, 0xAA55);
    EXPECT_TRUE(std::all_of(disk.begin() + 512, disk.begin() + static_cast<long>(shape.volume_offset()),
                            [](std::uint8_t b) { return b == 0; }));
    std::vector<std::uint8_t> volume = exfat_volume_bytes(disk, shape);
    EXPECT_EQ(exfat_cluster_bytes(read_exfat_image(volume)), shape.cluster_bytes);
    EXPECT_EQ(exfat_tree(volume).faults, std::vector<std::string>{});
    write_file(space.path("volume.img"), std::string(volume.begin(), volume.end()));
    expect_fsck_exfat_clean(space.path("volume.img"));
    EXPECT_EQ(exfat_tree_differences(image, shape, space.path("mnt"), made.tree), std::vector<std::string>{});
}

// The read-back tells a file whose contents changed, one the record lacks and one it has more.
TEST(MadeExfatVolumeReadBack, TellsWhatDiffersFromTheRecord)
{
    Workspace space;
    std::string image = space.path("volume.img");
    const ExfatVolumeShape& shape = exfat_volume_shapes[1];
    MadeExfatVolume made = make_exfat_volume(image, space.path("mnt"), shape);
    if (!made.unavailable.empty())
        GTEST_SKIP() << made.unavailable;
    std::string bytes = read_file(image);
    std::size_t readme = bytes.find("readme line 1\n");
    ASSERT_NE(readme, std::string::npos);
    bytes[readme] = 'R';
    write_file(image, bytes);

    std::vector<ExfatTreeItem> record = made.tree;
    std::erase_if(record, [](const ExfatTreeItem& item) { return item.path == "deep/deeper/note.txt"; });
    record.push_back({"never made.txt", false, 1, 0});

    EXPECT_EQ(exfat_tree_differences(image, shape, space.path("mnt"), record),
              (std::vector<std::string>{"README.TXT: 300 bytes of other contents than the 300 made",
                                        "deep/deeper/note.txt: on the volume, and not made",
                                        "never made.txt: made, and not on the volume"}));
}

}  // namespace

// tessel as a process on FAT16 and FAT32 volumes that mkfs.fat made at several sizes, sector
// sizes and cluster sizes, filled by mtools with short and long names, nested directories,
// file contents and deletions in every directory. A run without an option refuses them as it
// always has, every byte left as it was, and says that --any-fat takes them; one with --any-fat
// closes every gap and changes nothing else.
#include "support/fat_image.h"
#include "support/tessel_screen_text.h"
#include "support/tool_volume.h"
#include "tessel/texts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::RunResult;
using testing_support::ToolVolume;
using testing_support::VolumeWorkspace;
using testing_support::visible;

// The images are sparse files: only what mkfs.fat and mtools wrote takes disk space.
const ToolVolume wide_volumes[] = {
    {.name = "Fat16Smallest", .kilobytes = 2200, .sectors_per_cluster = 1, .fat_bits = 16},
    {.name = "Fat16ClustersOf2K", .kilobytes = 16384, .fat_bits = 16},
    {.name = "Fat16ClustersOf8K", .kilobytes = 40960, .sectors_per_cluster = 16, .fat_bits = 16},
    {.name = "Fat16SectorsOf4096", .kilobytes = 20480, .sectors_per_cluster = 1, .fat_bits = 16, .sector_size = 4096},
    {.name = "Fat32Smallest", .kilobytes = 34000, .sectors_per_cluster = 1, .fat_bits = 32},
    {.name = "Fat32ClustersOf1K", .kilobytes = 67000, .sectors_per_cluster = 2, .fat_bits = 32},
    {.name = "Fat32SectorsOf4096", .kilobytes = 270000, .sectors_per_cluster = 1, .fat_bits = 32, .sector_size = 4096},
};

class WideVolume : public testing::TestWithParam<ToolVolume> {};

// The populated volume, checked to be what the runs expect: every directory found, gaps in many.
void make_populated(VolumeWorkspace& w, const ToolVolume& v)
{
    ASSERT_NO_FATAL_FAILURE(testing_support::format(w, v));
    ASSERT_NO_FATAL_FAILURE(testing_support::populate(w));
}

TEST_P(WideVolume, WithoutAnOptionIsRefusedWithEveryByteAsItWas)
{
    VolumeWorkspace w;
    ASSERT_NO_FATAL_FAILURE(make_populated(w, GetParam()));
    std::string before = testing_support::read_file(w.image);
    ASSERT_EQ(testing_support::directories(before, w.base).size(), testing_support::populated_directories);
    ASSERT_GT(testing_support::directories_with_gaps(before, w.base), 3u);

    RunResult run = run_program(testing_support::program_path("tessel"), w.options({w.letter}));

    EXPECT_EQ(run.status, 1) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(tessel_test::on_screen(tessel::unsupported_drive) +
                                  tessel_test::on_screen(tessel::any_fat_takes_format, GetParam().fat_bits)))
        << visible(run.out);
    EXPECT_TRUE(testing_support::read_file(w.image) == before) << "the volume changed";
}

TEST_P(WideVolume, WithAnyFatIsCompactedWithEveryEntryAndFileKept)
{
    VolumeWorkspace w;
    ASSERT_NO_FATAL_FAILURE(make_populated(w, GetParam()));
    testing_support::VolumeBefore before = testing_support::volume_before(w);
    ASSERT_GT(testing_support::directories_with_gaps(before.image, w.base), 3u);

    RunResult run = run_program(testing_support::program_path("tessel"), w.options({"--any-fat", w.letter}));

    EXPECT_EQ(run.status, 0) << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(tessel_test::on_screen(tessel::root_complete))) << visible(run.out);
    testing_support::expect_repacked(w, before);
}

INSTANTIATE_TEST_SUITE_P(Volumes, WideVolume, testing::ValuesIn(wide_volumes),
                         [](const testing::TestParamInfo<ToolVolume>& info) { return info.param.name; });

// mtools takes a FAT32 volume below the type's least clusters as FAT16 and finds no root in it:
// the tree is put on the volume mkfs.fat made by the image builder, into clusters mkfs.fat left
// free, with the FSInfo sector's free count made unknown, as a system that writes without it
// leaves it; fsck.fat, which takes the volume as FAT32, lists it before and after.
void put_tree_with_gaps(VolumeWorkspace& w)
{
    using namespace testing_support;
    FatImage image = read_fat_image(load_file_bytes(w.image));
    ASSERT_EQ(image.geometry.fat_bits, 32u);
    ASSERT_LT(cluster_count(image), fat32_least_clusters);
    set_root_slots(image, {file_slot("A.TXT", attr_archive, 3, 5), deleted_slot("OLD"), dir_slot("SUB", 4),
                           deleted_slot("GONE.TXT"), file_slot("B.TXT", attr_archive, 5, 6)});
    set_file_data(image, {3}, "first");
    set_file_data(image, {5}, "second");
    make_directory(image, {4}, 0, {deleted_slot("X"), file_slot("C.TXT", attr_archive, 6, 5)});
    set_file_data(image, {6}, "third");
    std::size_t free_count = std::size_t{image.geometry.fsinfo_sector} * image.geometry.bytes_per_sector + 488;
    std::fill_n(image.bytes.begin() + static_cast<long>(free_count), 4, 0xFF);
    save_image(image, w.image);
}

class FewClusterFat32 : public testing::TestWithParam<ToolVolume> {};

// Every file and directory as fsck.fat walks them, checked clean.
std::string fsck_listing(const VolumeWorkspace& w)
{
    RunResult fsck = w.tool_run("fsck.fat", {"-n", "-l", w.image});
    EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.err;
    return fsck.out;
}

TEST_P(FewClusterFat32, IsTakenAsFat32AndCompactedAndChecksClean)
{
    VolumeWorkspace w;
    ASSERT_NO_FATAL_FAILURE(testing_support::format(w, GetParam()));
    ASSERT_NO_FATAL_FAILURE(put_tree_with_gaps(w));
    std::string before = testing_support::read_file(w.image);
    std::string listed = fsck_listing(w);
    ASSERT_NE(listed.find("/SUB/C.TXT"), std::string::npos) << listed;
    ASSERT_EQ(testing_support::directories_with_gaps(before, w.base), 2u);

    RunResult run = run_program(testing_support::program_path("tessel"), w.options({"--any-fat", w.letter}));

    EXPECT_EQ(run.status, 0) << visible(run.out);
    EXPECT_NE(run.out.find(tessel_test::on_screen(tessel::below_fat32_minimum_format, 65525u)), std::string::npos)
        << visible(run.out);
    EXPECT_TRUE(run.out.ends_with(tessel_test::on_screen(tessel::root_complete))) << visible(run.out);
    testing_support::expect_only_directories_compacted(w, before);
    EXPECT_EQ(fsck_listing(w), listed);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FewClusterFat32,
                         testing::Values(ToolVolume{.name = "Sectors512", .kilobytes = 20000, .fat_bits = 32},
                                         ToolVolume{.name = "Sectors4096At256MB", .kilobytes = 262144, .fat_bits = 32,
                                                    .sector_size = 4096}),
                         [](const testing::TestParamInfo<ToolVolume>& info) { return info.param.name; });

}  // namespace

// tessel as a process on FAT16 and FAT32 volumes that mkfs.fat made at several sizes, sector
// sizes and cluster sizes, filled by mtools with short and long names, nested directories,
// file contents and deletions in every directory. A run without an option refuses them as it
// always has, every byte left as it was; one with --any-fat closes every gap and changes nothing
// else.
#include "support/tessel_screen_text.h"
#include "support/tool_volume.h"
#include "tessel/texts.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(run.out.ends_with(tessel_test::on_screen(tessel::unsupported_drive))) << visible(run.out);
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

}  // namespace

// tessel as a process on exFAT volumes that mkfs.exfat made and the FUSE exFAT driver filled, of
// every sector and cluster size: with --any-fat the run ends well, fsck.exfat finds the volume
// clean, every directory keeps its sets in use in their order and stands compact, nothing but
// directories changed, every file reads back as it was made, and a second run changes nothing.
// Without --any-fat the volume is refused, as every volume not FAT12 is, and left as it was.
#include "tessel_process.h"

#include "support/exfat_check.h"
#include "support/exfat_image.h"
#include "support/exfat_volume.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using tessel_test::on_screen;

class ExfatWholeRun : public ::testing::TestWithParam<ExfatVolumeShape> {};

TEST_P(ExfatWholeRun, CompactsEveryDirectoryAndKeepsEveryFile)
{
    const ExfatVolumeShape& shape = GetParam();
    Workspace space;
    std::string image = space.path("volume.img");
    MadeExfatVolume made = make_exfat_volume(image, space.path("mnt"), shape);
    if (!made.unavailable.empty())
        GTEST_SKIP() << made.unavailable;
    std::vector<std::uint8_t> before = load_file_bytes(image);

    RunResult run = tessel_test::run_tessel(space, {"--any-fat", image});

    EXPECT_EQ(run.status, 0) << visible(run.out) << run.err;
    expect_fsck_exfat_clean(image);
    std::vector<std::uint8_t> after = load_file_bytes(image);
    expect_exfat_compacted(before, after);
    EXPECT_EQ(exfat_tree_differences(image, shape.sector_size, space.path("mnt"), made.tree), std::vector<std::string>{});

    RunResult again = tessel_test::run_tessel(space, {"--any-fat", image});

    EXPECT_EQ(again.status, 0) << visible(again.out) << again.err;
    EXPECT_TRUE(load_file_bytes(image) == after) << "the second run changed the volume";
}

TEST_P(ExfatWholeRun, IsRefusedWithoutAnyFatAndNothingWritten)
{
    Workspace space;
    std::string image = space.path("volume.img");
    MadeExfatVolume made = make_exfat_volume(image, space.path("mnt"), GetParam());
    if (!made.unavailable.empty())
        GTEST_SKIP() << made.unavailable;
    std::string before = read_file(image);

    RunResult run = tessel_test::run_tessel(space, {image});

    EXPECT_EQ(run.status, 1) << visible(run.out) << run.err;
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::unsupported_drive))) << visible(run.out);
    EXPECT_TRUE(read_file(image) == before) << "the volume changed";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExfatWholeRun, ::testing::ValuesIn(exfat_volume_shapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

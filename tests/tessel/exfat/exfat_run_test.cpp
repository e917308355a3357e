// tessel as a process on exFAT volumes that mkfs.exfat made and the FUSE exFAT driver filled, of
// every sector and cluster size: with --any-fat the run ends well, fsck.exfat finds the volume
// clean, every directory keeps its sets in use in their order and stands compact, nothing but
// directories changed, every file reads back as it was made, and a second run changes nothing.
// The run writes exactly the sectors it changes, a run on the compact volume writes none, and
// the first run's undo file gives the volume back as it was; a volume in a card's partition is
// taken as well. Without --any-fat the volume is refused, as every volume not FAT12 is, and left
// as it was.
#include "tessel_process.h"

#include "support/exfat_check.h"
#include "support/exfat_image.h"
#include "support/exfat_volume.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>

namespace {

using namespace testing_support;
using tessel_test::on_screen;

// Each case on a volume of its shape made afresh, skipped where the machine cannot make one.
class ExfatWholeRun : public ::testing::TestWithParam<ExfatVolumeShape> {
protected:
    void SetUp() override
    {
        made = make_exfat_volume(image, space.path("mnt"), GetParam());
        if (!made.unavailable.empty())
            GTEST_SKIP() << made.unavailable;
    }

    Workspace space;
    std::string image = space.path("volume.img");
    MadeExfatVolume made;
};

TEST_P(ExfatWholeRun, CompactsEveryDirectoryAndKeepsEveryFile)
{
    const ExfatVolumeShape& shape = GetParam();
    std::vector<std::uint8_t> before = load_file_bytes(image);

    RunResult run = tessel_test::run_tessel(space, {"--any-fat", image});

    EXPECT_EQ(run.status, 0) << visible(run.out) << run.err;
    expect_fsck_exfat_clean(image);
    std::vector<std::uint8_t> after = load_file_bytes(image);
    expect_exfat_compacted(before, after);
    EXPECT_EQ(exfat_tree_differences(image, shape, space.path("mnt"), made.tree), std::vector<std::string>{});

    RunResult again = tessel_test::run_tessel(space, {"--any-fat", image});

    EXPECT_EQ(again.status, 0) << visible(again.out) << again.err;
    EXPECT_TRUE(load_file_bytes(image) == after) << "the second run changed the volume";
}

// The sectors of the image that a traced run's pwrite64 calls reached, and how many calls.
struct TracedRun {
    RunResult run;
    std::set<std::size_t> written;
    unsigned calls = 0;
};

TracedRun traced_run(const Workspace& space, const std::string& image, std::size_t sector_size, const std::string& undo_file)
{
    std::string trace = space.path("writes");
    TracedRun traced;
    traced.run = tessel_test::run_traced_tessel(space, {"-qq", "-y", "-s", "0", "-o", trace, "-e", "trace=pwrite64"},
                                                {"--any-fat", "--undo-file", undo_file, image});
    // pwrite64(fd<path>, ""..., length, offset) = written
    std::string text = read_file(trace);
    std::regex call(R"(pwrite64\(\d+<([^>]*)>, .*, (\d+), (\d+)\) += \d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        if (!std::string((*it)[1]).ends_with("/volume.img"))
            continue;
        std::size_t length = std::stoul((*it)[2]);
        std::size_t offset = std::stoul((*it)[3]);
        ++traced.calls;
        for (std::size_t at = offset; at < offset + length; at += sector_size)
            traced.written.insert(at / sector_size);
    }
    return traced;
}

std::set<std::size_t> changed_sectors(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                                      std::size_t sector_size)
{
    std::set<std::size_t> changed;
    for (std::size_t at = 0; at + sector_size <= before.size() && at + sector_size <= after.size(); at += sector_size)
        if (std::memcmp(before.data() + at, after.data() + at, sector_size) != 0)
            changed.insert(at / sector_size);
    return changed;
}

TEST_P(ExfatWholeRun, WritesExactlyTheSectorsItChangesAndItsUndoFileGivesThemBack)
{
    const ExfatVolumeShape& shape = GetParam();
    std::vector<std::uint8_t> before = load_file_bytes(image);

    TracedRun first = traced_run(space, image, shape.sector_size, space.path("first.undo"));

    ASSERT_EQ(first.run.status, 0) << visible(first.run.out) << first.run.err;
    std::vector<std::uint8_t> after = load_file_bytes(image);
    std::set<std::size_t> changed = changed_sectors(before, after, shape.sector_size);
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(first.written, changed);

    TracedRun second = traced_run(space, image, shape.sector_size, space.path("second.undo"));

    EXPECT_EQ(second.run.status, 0) << visible(second.run.out) << second.run.err;
    EXPECT_EQ(second.calls, 0u);
    EXPECT_TRUE(load_file_bytes(image) == after) << "the compact volume changed";

    RunResult undone = tessel_test::run_tessel(space, {"--undo", space.path("first.undo"), image});

    EXPECT_EQ(undone.status, 0) << visible(undone.out) << undone.err;
    EXPECT_TRUE(load_file_bytes(image) == before) << "the undo file did not give the volume back";
}

TEST_P(ExfatWholeRun, IsRefusedWithoutAnyFatAndNothingWritten)
{
    std::string before = read_file(image);

    RunResult run = tessel_test::run_tessel(space, {image});

    EXPECT_EQ(run.status, 1) << visible(run.out) << run.err;
    EXPECT_TRUE(run.out.ends_with(on_screen(tessel::unsupported_drive))) << visible(run.out);
    EXPECT_TRUE(read_file(image) == before) << "the volume changed";
}

// A card's layout: the volume in the partition of a master boot record, taken through the drive
// table's partition=, and every sector before the volume left as it was.
TEST(ExfatWholeRunInAPartition, CompactsTheVolumeAndLeavesWhatStandsBeforeIt)
{
    const ExfatVolumeShape& shape = exfat_partitioned_shape;
    Workspace space;
    std::string image = space.path("disk.img");
    MadeExfatVolume made = make_exfat_volume(image, space.path("mnt"), shape);
    if (!made.unavailable.empty())
        GTEST_SKIP() << made.unavailable;
    std::vector<std::uint8_t> before = load_file_bytes(image);
    space.drive_table("drive c: file=\"" + image + "\" partition=1\n");

    RunResult run = tessel_test::run_tessel(space, {"--any-fat", "c"});

    EXPECT_EQ(run.status, 0) << visible(run.out) << run.err;
    std::vector<std::uint8_t> after = load_file_bytes(image);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(shape.volume_offset()), after.begin()))
        << "the sectors before the volume changed";
    std::vector<std::uint8_t> volume = exfat_volume_bytes(after, shape);
    expect_exfat_compacted(exfat_volume_bytes(before, shape), volume);
    write_file(space.path("volume.img"), std::string(volume.begin(), volume.end()));
    expect_fsck_exfat_clean(space.path("volume.img"));
    EXPECT_EQ(exfat_tree_differences(image, shape, space.path("mnt"), made.tree), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Shapes, ExfatWholeRun, ::testing::ValuesIn(exfat_volume_shapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

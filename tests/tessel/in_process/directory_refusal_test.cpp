// Damaged or oversized subdirectories are refused with a fixed message and status 1 before
// anything of them is written: a damaged one by the check of the tree, before the first write,
// an oversized one by the repack when it reaches it, the root written before the descent.
#include "in_process_run.h"

#include "support/process.h"
#include "support/tessel_screen_text.h"
#include "tessel/limits.h"
#include "tessel/texts.h"
#include "tessel/write/dir_geometry.h"
#include "tessel/write/repack.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

const std::string too_many_files = "\r\n\r\n To many files for anyone to control !! ";
const std::string damaged_chain = tessel_test::on_screen(tessel::tree_damaged_chain_format, "\\DIR");
const std::string heading = "\r\n\r\nAanlyzing & packing ROOT directory \r\n    Working on subdirectory DIR        \r\n";

FatGeometry root_of_one_sector(FatGeometry g)
{
    g.root_entries = 16;
    return g;
}

// 360 KB with a one-sector root: root at sector 5, cluster n at sector 6 + 2 (n - 2).
FatGeometry small() { return root_of_one_sector(floppy_360k()); }

// 512-byte clusters, so that 33 clusters stay below the buffer's size: data at sector 20.
FatGeometry one_sector_clusters() { return root_of_one_sector(floppy_1440k()); }

// Clusters of 1,536 bytes, which do not divide the buffer.
FatGeometry odd_clusters()
{
    FatGeometry g = small();
    g.sectors_per_cluster = 3;
    return g;
}

// Clusters of 64 KB, larger than the buffer.
FatGeometry huge_clusters()
{
    FatGeometry g = small();
    g.sectors_per_cluster = 128;
    g.sectors_per_fat = 1;
    g.total_sectors = 4 + 128 * 3;
    return g;
}

testing_support::Chain run_of(std::uint16_t first, std::uint16_t count)
{
    testing_support::Chain chain;
    for (std::uint16_t i = 0; i < count; ++i)
        chain.push_back(first + i);
    return chain;
}

void dir_at(FatImage& image, std::uint16_t first_cluster)
{
    set_root_slots(image, {dir_slot("DIR", first_cluster)});
}

struct RefusalCase {
    const char* name;
    FatGeometry geometry;
    void (*setup)(FatImage&);
    std::string screen;
    std::string transfers;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, EndsWithTheMessageAndWritesNothingOfTheDirectory)
{
    const RefusalCase& c = GetParam();
    FatImage image = make_fat_image(c.geometry);
    c.setup(image);

    in_process::Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out), visible(c.screen));
    EXPECT_EQ(in_process::transfer_text(outcome.transfers), c.transfers);
    EXPECT_EQ(first_difference(outcome.image, image.bytes), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, Refusal,
    testing::Values(
        RefusalCase{"ChainOfThirtyThreeClusters", one_sector_clusters(),
                    [](FatImage& image) { dir_at(image, 2); make_directory(image, run_of(2, 33), 0, {}); },
                    heading + too_many_files, "W19x1"},
        RefusalCase{"FirstClusterZero", small(), [](FatImage& image) { dir_at(image, 0); }, damaged_chain, ""},
        RefusalCase{"FirstClusterOne", small(), [](FatImage& image) { dir_at(image, 1); }, damaged_chain, ""},
        RefusalCase{"FirstClusterBadMark", small(), [](FatImage& image) { dir_at(image, 0xFF7); }, damaged_chain, ""},
        RefusalCase{"FirstClusterPastTheVolume", small(), [](FatImage& image) { dir_at(image, 400); },
                    damaged_chain, ""},
        RefusalCase{"FreeEntryInTheChain", small(),
                    [](FatImage& image) {
                        dir_at(image, 2);
                        make_directory(image, {2, 3}, 0, {});
                        set_fat_entry(image, 3, 0);
                    },
                    damaged_chain, ""},
        RefusalCase{"ChainComesBackToAClusterItHolds", small(),
                    [](FatImage& image) {
                        dir_at(image, 2);
                        make_directory(image, {2, 3, 4}, 0, {});
                        set_fat_entry(image, 4, 3);
                    },
                    damaged_chain, ""},
        RefusalCase{"EntryPointsAtItsOwnDirectory", small(),
                    [](FatImage& image) {
                        dir_at(image, 2);
                        make_directory(image, {2}, 0, {dir_slot("DIR", 2)});
                    },
                    tessel_test::on_screen(tessel::tree_directory_loop_format, "\\DIR\\DIR"), "R6x2"},
        RefusalCase{"EntryPointsAtAnAncestor", small(),
                    [](FatImage& image) {
                        dir_at(image, 2);
                        make_directory(image, {2}, 0, {dir_slot("DIR", 3)});
                        make_directory(image, {3}, 2, {dir_slot("DIR", 2)});
                    },
                    tessel_test::on_screen(tessel::tree_directory_loop_format, "\\DIR\\DIR\\DIR"), "R6x2 R8x2"},
        // Found while fuzzing: entries that share directories, fourteen to a level, took time
        // exponential in the depth. The second entry to name a directory is refused.
        RefusalCase{"TwoEntriesNameOneDirectory", small(),
                    [](FatImage& image) {
                        dir_at(image, 2);
                        make_directory(image, {2}, 0, {dir_slot("X", 3), dir_slot("Y", 3)});
                        make_directory(image, {3}, 2, {});
                    },
                    tessel_test::on_screen(tessel::tree_shared_clusters_format, "\\DIR\\Y", "\\DIR\\X"),
                    "R6x2 R8x2 R6x2"},
        RefusalCase{"ClusterThatDoesNotFitWhatIsLeftOfTheBuffer", odd_clusters(),
                    [](FatImage& image) { dir_at(image, 2); make_directory(image, run_of(2, 22), 0, {}); },
                    heading + too_many_files,
                    "W5x1 R6x3 R9x3 R12x3 R15x3 R18x3 R21x3 R24x3 R27x3 R30x3 R33x3 R36x3 R39x3 R42x3 R45x3 "
                    "R48x3 R51x3 R54x3 R57x3 R60x3 R63x3 R66x3"},
        RefusalCase{"ClusterLargerThanTheBuffer", huge_clusters(),
                    [](FatImage& image) { dir_at(image, 2); make_directory(image, {2}, 0, {}); }, heading + too_many_files,
                    "W3x1"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The walks recurse a level a directory: a tree deeper than they take is refused before the
// repack starts, nothing of the deeper directory read.
TEST(TreePastTheDeepestLevel, IsRefusedBeforeTheDeeperDirectoryIsRead)
{
    FatImage image = make_fat_image(sized_geometry(16, tessel::most_directory_depth + 8));
    set_root_slots(image, {dir_slot("D", 2)});
    for (std::uint32_t k = 1; k <= tessel::most_directory_depth + 1; ++k)
        make_directory(image, {k + 1}, k == 1 ? 0 : k, {dir_slot("D", k + 2)});
    make_directory(image, {tessel::most_directory_depth + 3}, tessel::most_directory_depth + 2, {});

    in_process::Outcome outcome = in_process::run_prepared(in_process::prepare_run(image, true),
                                                           [](tessel::TesselRun& run) { in_process::check_then_repack(run); });

    EXPECT_EQ(outcome.status, 1);
    // The message names the directory by its path, down to the level too deep.
    std::string message = tessel_test::on_screen(tessel::tree_too_deep_format, "\\D");
    EXPECT_TRUE(outcome.out.ends_with(message.substr(message.find("\\D"))))
        << visible(outcome.out.substr(outcome.out.size() - std::min<std::size_t>(outcome.out.size(), 200)));
    std::uint32_t deeper_sector = static_cast<std::uint32_t>(cluster_offset(image, tessel::most_directory_depth + 2) /
                                                             image.geometry.bytes_per_sector);
    for (const disk_stand_in::Transfer& t : outcome.transfers)
        EXPECT_NE(t.first_sector, deeper_sector) << "the directory past the limit was read";
}

}  // namespace

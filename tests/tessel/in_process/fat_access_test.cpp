// FAT access: packed 12-bit entries, cluster sectors, and chains collected into the table.
#include "in_process_run.h"
#include "tessel/limits.h"
#include "tessel/volume/fat.h"
#include "tessel/volume/media.h"
#include "tessel/write/dir_geometry.h"

#include <gtest/gtest.h>

namespace {

using tessel::ChainStatus;
using tessel::ClusterTable;

// A FAT of six entries as a formatter writes it: 0 media, 1 reserved, 2 -> 3 -> 4 (end), 5 -> 6.
constexpr std::uint8_t packed_fat[] = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00, 0xFF, 0x6F, 0x00};

TEST(FatAccess, EntriesAreUnpackedFromSharedBytes)
{
    auto run = std::make_unique<tessel::TesselRun>();
    run->fat_buffer.assign(std::begin(packed_fat), std::end(packed_fat));
    const std::uint16_t expected[] = {0xFF0, 0xFFF, 0x003, 0x004, 0xFFF, 0x006};
    for (std::uint16_t n = 0; n < 6; ++n)
        EXPECT_EQ(tessel::next_cluster(*run, n), expected[n]) << "entry " << n;
}

// One entry reader for every width: 16-bit entries are words, 32-bit ones keep only their low 28
// bits, and each width has its own bad and end marks.
struct WidthCase {
    const char* name;
    std::uint8_t fat_bits;
    std::vector<std::uint8_t> fat;  // entries 0 to 3 as stored
    std::uint32_t entry3;
    std::uint32_t bad_mark;
    std::uint32_t end_mark;
};

class EntryWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(EntryWidth, ReadsTheEntryAndKnowsTheMarks)
{
    const WidthCase& c = GetParam();
    auto run = std::make_unique<tessel::TesselRun>();
    run->layout.fat_bits = c.fat_bits;
    run->fat_buffer = c.fat;
    EXPECT_EQ(tessel::next_cluster(*run, 3), c.entry3);
    EXPECT_EQ(tessel::next_cluster(*run, 4), 0u) << "an entry past the FAT reads as free";
    EXPECT_EQ(tessel::bad_cluster_mark(run->layout), c.bad_mark);
    EXPECT_EQ(tessel::chain_end_mark(run->layout), c.end_mark);
    EXPECT_FALSE(tessel::ends_chain(run->layout, c.bad_mark));
    EXPECT_TRUE(tessel::ends_chain(run->layout, c.end_mark));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, EntryWidth,
    testing::Values(WidthCase{"Twelve", 12, {0xF8, 0xFF, 0xFF, 0x00, 0x50, 0xAB}, 0xAB5, 0xFF7, 0xFF8},
                    WidthCase{"Sixteen", 16, {0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0x34, 0x12}, 0x1234, 0xFFF7, 0xFFF8},
                    WidthCase{"ThirtyTwoTopBitsIgnored", 32,
                              {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0xF2},
                              0x02345678, 0x0FFFFFF7, 0x0FFFFFF8}),
    [](const testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

// A FAT32 end mark with its top bits set still ends the chain; FFFFFF7 with them is still bad.
TEST(FatAccess, ThirtyTwoBitChainEndsOnTheLowBitsOfItsMark)
{
    auto run = std::make_unique<tessel::TesselRun>();
    run->layout.fat_bits = 32;
    run->fat_buffer = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(tessel::ends_chain(run->layout, tessel::next_cluster(*run, 2)));
    EXPECT_EQ(tessel::next_cluster(*run, 2), tessel::bad_cluster_mark(run->layout));
    EXPECT_TRUE(tessel::ends_chain(run->layout, tessel::next_cluster(*run, 3)));
}

// The largest directory a run takes: below 32 KB by default, read up to the clusters that fit it
// whole before the refusal; 65,536 entries with --any-fat, whatever the cluster size.
struct SizeCase {
    bool any_fat;
    std::uint16_t sectors_per_cluster;  // of 512 bytes
    std::size_t clusters;
    bool fits;
    std::size_t read_before_refusal;
    std::size_t most_clusters;
};

TEST(DirectoryGeometry, TakesADirectoryUpToTheRunsLimit)
{
    const SizeCase cases[] = {
        {false, 2, 31, true, 31, 32},       {false, 2, 32, false, 32, 32},
        {false, 2, 40, false, 32, 32},      {false, 128, 1, false, 0, 32},
        {true, 1, 4096, true, 4096, 4096},  {true, 1, 4097, false, 4097, 4096},
        {true, 128, 32, true, 32, 32},      {true, 128, 33, false, 33, 32},
        {true, 8, 512, true, 512, 512},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.any_fat << " " << c.sectors_per_cluster << " " << c.clusters);
        tessel::TesselRun run;
        run.any_fat = c.any_fat;
        run.layout.bytes_per_sector = 512;
        run.layout.sectors_per_cluster = c.sectors_per_cluster;
        EXPECT_EQ(tessel::directory_fits(run, c.clusters), c.fits);
        EXPECT_EQ(tessel::clusters_read_before_refusal(run, c.clusters), c.read_before_refusal);
        EXPECT_EQ(tessel::most_directory_clusters(run), c.most_clusters);
    }
}

TEST(FatAccess, ClusterTwoStartsTheDataArea)
{
    testing_support::FatImage floppy = testing_support::make_fat_image(testing_support::floppy_360k());
    tessel::DiskLayout layout = tessel::layout_from_boot_sector(std::span(floppy.bytes).first(512));
    EXPECT_EQ(layout.data_start, 12);
    EXPECT_EQ(tessel::first_sector_of_cluster(layout, 2), 12);
    EXPECT_EQ(tessel::first_sector_of_cluster(layout, 7), 22);
    EXPECT_EQ(tessel::last_cluster(layout), 355);  // (720 - 12) / 2 clusters from 2 on
}

struct ChainCase {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> entries;  // cluster, value
    std::uint16_t first;
    ChainStatus status;
    // The first sector of each cluster recorded, in order, as the 360 KB floppy lays them out:
    // data from sector 12, two sectors a cluster.
    std::vector<std::uint16_t> sectors;
};

std::vector<std::pair<std::uint16_t, std::uint16_t>> linked(std::uint16_t from, std::uint16_t count)
{
    std::vector<std::pair<std::uint16_t, std::uint16_t>> entries;
    for (std::uint16_t i = 0; i < count; ++i)
        entries.emplace_back(from + i, i + 1 < count ? from + i + 1 : 0xFFF);
    return entries;
}

// The first sectors of count clusters one after another, the first at sector from.
std::vector<std::uint16_t> sectors_from(std::uint16_t from, std::uint16_t count)
{
    std::vector<std::uint16_t> sectors;
    for (std::uint16_t i = 0; i < count; ++i)
        sectors.push_back(static_cast<std::uint16_t>(from + 2 * i));
    return sectors;
}

void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChainCollection : public testing::TestWithParam<ChainCase> {};

TEST_P(ChainCollection, RecordsTheChainOrRefusesIt)
{
    const ChainCase& c = GetParam();
    testing_support::FatImage image = testing_support::make_fat_image(testing_support::floppy_360k());
    for (auto [cluster, value] : c.entries)
        testing_support::set_fat_entry(image, cluster, value);
    auto run = in_process::prepare_run(image);
    ClusterTable table;
    table.cluster_sectors.assign(tessel::cluster_table_size, 0xABCD);
    EXPECT_EQ(tessel::collect_chain(*run, c.first, table), c.status);
    if (c.status != ChainStatus::complete)
        return;
    ASSERT_EQ(table.cluster_count, c.sectors.size());
    // Nothing of what the table held before is left in it.
    ASSERT_EQ(table.cluster_sectors.size(), c.sectors.size());
    for (std::size_t i = 0; i < c.sectors.size(); ++i)
        EXPECT_EQ(table.cluster_sectors[i], c.sectors[i]) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ChainCollection,
    testing::Values(
        ChainCase{"ScatteredChain", {{2, 7}, {7, 4}, {4, 0xFFF}}, 2, ChainStatus::complete, {12, 22, 16}},
        ChainCase{"EndMarkFF8", {{5, 0xFF8}}, 5, ChainStatus::complete, {18}},
        ChainCase{"BadClusterMarkInTheChain", {{5, 6}, {6, 0xFF7}}, 5, ChainStatus::damaged, {}},
        ChainCase{"ThirtyTwoClustersFit", linked(10, 32), 10, ChainStatus::complete, sectors_from(28, 32)},
        ChainCase{"ThirtyThreeClustersDoNot", linked(10, 33), 10, ChainStatus::too_long, {}},
        ChainCase{"FirstClusterZero", {}, 0, ChainStatus::damaged, {}},
        ChainCase{"FirstClusterOne", {}, 1, ChainStatus::damaged, {}},
        ChainCase{"FirstClusterFF7", {}, 0xFF7, ChainStatus::damaged, {}},
        ChainCase{"FirstClusterPastTheVolume", {}, 356, ChainStatus::damaged, {}},
        ChainCase{"LastClusterOfTheVolume", {{355, 0xFFF}}, 355, ChainStatus::complete, {718}},
        ChainCase{"FreeEntryInTheChain", {{5, 6}, {6, 0}}, 5, ChainStatus::damaged, {}},
        ChainCase{"ReservedEntryInTheChain", {{5, 1}}, 5, ChainStatus::damaged, {}},
        ChainCase{"ChainLeavesTheVolume", {{5, 0x400}}, 5, ChainStatus::damaged, {}},
        ChainCase{"ChainComesBackToItself", {{5, 6}, {6, 7}, {7, 6}}, 5, ChainStatus::damaged, {}},
        ChainCase{"ClusterPointsAtItself", {{5, 5}}, 5, ChainStatus::damaged, {}}),
    [](const testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

}  // namespace

// The subdirectory walk on a 360 KB floppy (two-sector, 1,024-byte clusters of 32 slots; root at
// sector 5, seven sectors; cluster n at sector 12 + 2 (n - 2)): transfers, moves, screen lines.
#include "in_process_run.h"
#include "support/tessel_screen_text.h"
#include "tessel/texts.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using namespace testing_support;
using tessel_test::on_screen;
using in_process::Outcome;
using in_process::slot_names;
using in_process::transfer_text;

Slot named(const std::string& name)
{
    return file_slot(name, attr_archive);
}

// Names are numbered from 1. Behind the two dot entries, which make_directory puts in slots 1 and
// 2, name i lands in slot i + 2.
std::vector<Slot> files(const std::string& prefix, int count)
{
    std::vector<Slot> slots;
    for (int i = 1; i <= count; ++i)
        slots.push_back(named(prefix + std::to_string(i)));
    return slots;
}

testing_support::Chain clusters_from(std::uint16_t first, std::uint16_t count)
{
    testing_support::Chain chain;
    for (std::uint16_t i = 0; i < count; ++i)
        chain.push_back(first + i);
    return chain;
}

// The chain comes from the caller, not from the FAT of the result, so the clusters are read in the
// order the test laid them out; like lends its geometry alone.
std::vector<std::uint8_t> region_after(const Outcome& outcome, const FatImage& like,
                                       const testing_support::Chain& chain)
{
    FatImage after{like.geometry, outcome.image};
    return directory_bytes(after, chain);
}

// Compares the whole volume, so a stray write to a FAT, a file or another directory fails a test
// as much as a wrong slot does; -1 means no difference.
void expect_same_image(const Outcome& outcome, const FatImage& expected)
{
    EXPECT_EQ(first_difference(outcome.image, expected.bytes), -1) << "first differing byte";
}

const std::string root_heading = on_screen(tessel::root_heading);
const std::string root_done = on_screen(tessel::root_complete);

TEST(SubdirectoryWalk, OnlyDotEntriesIsReadAndWrittenBackUnchanged)
{
    FatImage image = make_fat_image();
    set_root_slots(image, {dir_slot("DIR", 2)});
    // The third argument is the parent's cluster for the .. entry, 0 where the parent is the root.
    make_directory(image, {2}, 0, {});

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(visible(outcome.out),
              visible(std::string(root_heading) + "    Working on subdirectory DIR        \r\n" +
                      "     Repacking complete on DIR        \r\n" + root_done));
    // W5x7 is a write of seven sectors from sector 5. The root is written before the descent,
    // cluster 2 is read and written at sector 12, then the root is read again, since the
    // subdirectory took its place in the buffer, and written a last time. The first reading of the
    // root is not among the transfers.
    EXPECT_EQ(transfer_text(outcome.transfers), "W5x7 R12x2 W12x2 R5x7 W5x7");
    expect_same_image(outcome, image);
}

TEST(SubdirectoryWalk, DotEntriesStayWhenSlotThreeIsDeleted)
{
    FatImage image = make_fat_image();
    set_root_slots(image, {dir_slot("DIR", 2)});
    // GONE sits right behind the dot entries: A moves from slot 4 to 3 and B from 5 to 4, while
    // slots 1 and 2 must keep their places.
    make_directory(image, {2}, 0, {deleted_slot("GONE"), named("A"), named("B")});
    FatImage expected = image;
    make_directory(expected, {2}, 0, {named("A"), named("B")});

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(slot_names(region_after(outcome, image, {2})), ".,..,A,B");
    expect_same_image(outcome, expected);
    EXPECT_EQ(transfer_text(outcome.transfers), "W5x7 R12x2 W12x2 R5x7 W5x7");
}

TEST(SubdirectoryWalk, ThirtyOneClustersOfOneKilobyteAreRepacked)
{
    FatImage image = make_fat_image();
    // 31 clusters of 32 slots are 992, or 990 without the dot entries, so the chain has no slot to
    // spare and closing the one gap moves the 989 entries behind it.
    testing_support::Chain chain = clusters_from(2, 31);
    set_root_slots(image, {dir_slot("BIG", 2)});
    std::vector<Slot> slots = files("S", 990);  // slots 3 to 992, all in use
    slots[0] = deleted_slot("GONE");
    make_directory(image, chain, 0, slots);
    FatImage expected = image;
    slots.erase(slots.begin());
    // Everything has moved up by one, and the slot this frees at the very end must read as never
    // used.
    slots.push_back(never_used_slot());
    make_directory(expected, chain, 0, slots);

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 0);
    expect_same_image(outcome, expected);
    // One write of the root, 31 cluster reads, 31 cluster writes, then the root read and written
    // again: 65.
    EXPECT_EQ(outcome.transfers.size(), 1 + 31 + 31 + 2u);
}

TEST(SubdirectoryWalk, ThirtyTwoClustersAreRefusedAfterTheLastIsRead)
{
    FatImage image = make_fat_image();
    testing_support::Chain chain = clusters_from(3, 32);
    set_root_slots(image, {deleted_slot("GONE"), dir_slot("BIG", 3)});
    // Two entries are enough, because the refusal goes by the length of the chain and not by what
    // is in it. The expected image keeps the gap in BIG, while the root, written before the
    // descent, has lost its own.
    make_directory(image, chain, 0, {deleted_slot("GONE"), named("A")});
    FatImage expected = image;
    set_root_slots(expected, {dir_slot("BIG", 3), never_used_slot()});

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out), visible(std::string(root_heading) + "    Working on subdirectory BIG        \r\n" +
                                            on_screen(tessel::too_many_files)));
    // The root's write and 32 reads, then nothing, not even the root again. The last cluster is
    // 34, at sector 12 + 2 * 32 = 76. The count is asserted because back() below needs an element.
    ASSERT_EQ(outcome.transfers.size(), 1 + 32u);
    EXPECT_EQ(transfer_text({outcome.transfers.back()}), "R76x2");
    expect_same_image(outcome, expected);
}

TEST(SubdirectoryWalk, FullClusterLeavesItsLastSlotZeroAndReadsNothingBeyond)
{
    // The root's slots 33 on stay in dir_buffer behind the one-cluster directory: a look past
    // its last slot would copy one of them in.
    FatImage image = make_fat_image();
    std::vector<Slot> root{dir_slot("DIR", 2)};
    std::vector<Slot> more = files("R", 60);
    // This makes 61 slots. R32 is the root's slot 33 and lies at offset 1,024 of the buffer, just
    // where the one cluster of DIR ends.
    root.insert(root.end(), more.begin(), more.end());
    set_root_slots(image, root);
    std::vector<Slot> slots = files("S", 30);
    slots[2] = deleted_slot("GONE");  // slot 5
    make_directory(image, {2}, 0, slots);
    FatImage expected = image;
    std::vector<Slot> moved = files("S", 30);
    moved.erase(moved.begin() + 2);
    moved.push_back(never_used_slot());
    make_directory(expected, {2}, 0, moved);

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 0);
    expect_same_image(outcome, expected);
    EXPECT_EQ(slot_of(region_after(outcome, image, {2}), 32), never_used_slot());
}

TEST(SubdirectoryWalk, SlotCountFollowsTheSectorSizeNotSixteenPerSector)
{
    // 256-byte sectors, two to a cluster: a one-cluster directory has 16 slots, not 32. The
    // root's slots behind it in dir_buffer must not be taken for the directory's own.
    FatGeometry g;
    // Two sectors of 256 bytes hold 16 slots. Counting 16 to each sector would give 32 and take in
    // the root's slots 17 to 32, R16 to R31, so the root is made longer than that.
    g.bytes_per_sector = 256;
    g.sectors_per_cluster = 2;
    g.root_entries = 64;
    g.total_sectors = 1440;
    g.sectors_per_fat = 5;
    FatImage image = make_fat_image(g);
    std::vector<Slot> root{dir_slot("DIR", 2)};
    std::vector<Slot> more = files("R", 40);
    root.insert(root.end(), more.begin(), more.end());
    set_root_slots(image, root);
    std::vector<Slot> slots = files("S", 14);  // slots 3 to 16
    slots[2] = deleted_slot("GONE");
    make_directory(image, {2}, 0, slots);
    FatImage expected = image;
    slots.erase(slots.begin() + 2);
    slots.push_back(never_used_slot());
    make_directory(expected, {2}, 0, slots);

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 0);
    expect_same_image(outcome, expected);
    EXPECT_EQ(slot_names(region_after(outcome, image, {2})), ".,..,S1,S2,S4,S5,S6,S7,S8,S9,S10,S11,S12,S13,S14");
}

TEST(SubdirectoryWalk, EntryMovesAcrossAClusterBoundaryOfAScatteredChain)
{
    FatImage image = make_fat_image();
    set_root_slots(image, {dir_slot("DIR", 2)});
    std::vector<Slot> slots = files("F", 29);  // slots 3 to 31
    // GONE fills slot 32, the last of cluster 2, so X has to move out of cluster 7 into the
    // cluster before it in the chain.
    slots.push_back(deleted_slot("GONE"));
    slots.push_back(named("X"));  // the first slot of the second cluster
    make_directory(image, {2, 7, 4}, 0, slots);
    FatImage expected = image;
    slots.erase(slots.end() - 2);
    make_directory(expected, {2, 7, 4}, 0, slots);

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 0);
    expect_same_image(outcome, expected);
    // The order is that of the chain, not of the sectors: clusters 2, 7 and 4 are at sectors 12,
    // 22 and 16. The third cluster holds no entry and is still read and written.
    EXPECT_EQ(transfer_text(outcome.transfers), "W5x7 R12x2 R22x2 R16x2 W12x2 W22x2 W16x2 R5x7 W5x7");
    std::vector<std::size_t> offsets;
    for (const disk_stand_in::Transfer& t : outcome.transfers)
        offsets.push_back(t.buffer_offset);
    // Each cluster lands 1,024 bytes behind the one before it, so a scattered chain lies in the
    // buffer as one unbroken run of slots.
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 0, 1024, 2048, 0, 1024, 2048, 0, 0}));
}

TEST(SubdirectoryWalk, NestedLevelsAreIndentedByDepthAndWalkedDepthFirst)
{
    FatImage image = make_fat_image();
    set_root_slots(image, {dir_slot("LEVEL1", 2), named("AFTER")});
    make_directory(image, {2, 3, 4}, 0, {dir_slot("LEVEL2", 5)});
    make_directory(image, {5}, 2, {dir_slot("LEVEL3.EXT", 6)});
    make_directory(image, {6}, 5, {});

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 0);
    // Each level adds five columns of indent. A name takes eleven columns, eight and three, with
    // blanks for padding and no dot, hence LEVEL3  EXT.
    EXPECT_EQ(visible(outcome.out),
              visible(std::string(root_heading) +
                      "    Working on subdirectory LEVEL1     \r\n"
                      "         Working on subdirectory LEVEL2     \r\n"
                      "              Working on subdirectory LEVEL3  EXT\r\n"
                      "               Repacking complete on LEVEL3  EXT\r\n"
                      "          Repacking complete on LEVEL2     \r\n"
                      "     Repacking complete on LEVEL1     \r\n" +
                      root_done));
    // Each directory is written before every descent and read again after it.
    EXPECT_EQ(transfer_text(outcome.transfers),
              "W5x7 R12x2 R14x2 R16x2 W12x2 W14x2 W16x2 R18x2 W18x2 R20x2 W20x2 R18x2 W18x2 "
              "R12x2 R14x2 R16x2 W12x2 W14x2 W16x2 R5x7 W5x7");
    expect_same_image(outcome, image);
}

// With --any-fat a parent is kept in memory through each descent instead of being read again:
// every subdirectory cluster is read once by the check and once by the repack, the root (read
// before the check) not at all, and the writes, the screen and the volume are the default run's.
TEST(SubdirectoryWalk, AnyFatReadsEachDirectoryClusterOnceBesidesTheCheck)
{
    struct Case {
        const char* name;
        FatImage image;
        std::size_t directory_clusters;
    };
    // LEVEL1 has three clusters and LEVEL2, LEVEL3, LEVEL2B and SIDE one each, which makes the 7
    // given below. LEVEL1 is left and returned to twice, so a parent that was not kept would show
    // up as extra reads.
    FatImage nested = make_fat_image();
    set_root_slots(nested, {dir_slot("LEVEL1", 2), deleted_slot("X1"), named("AFTER"), dir_slot("SIDE", 8)});
    make_directory(nested, {2, 3, 4}, 0,
                   {deleted_slot("X2"), dir_slot("LEVEL2", 5), named("MID"), dir_slot("LEVEL2B", 7)});
    make_directory(nested, {5}, 2, {dir_slot("LEVEL3", 6), deleted_slot("X3"), named("E")});
    make_directory(nested, {6}, 5, {deleted_slot("X4"), named("F")});
    make_directory(nested, {7}, 2, {});
    make_directory(nested, {8}, 0, {deleted_slot("X5"), named("G")});
    const Case cases[] = {{"tree with gaps", in_process::tree_with_gaps(), 4},
                          {"nested", nested, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome today = in_process::checked_repack(c.image, {.changed_sectors_only = true});
        Outcome kept = in_process::checked_repack(c.image, {.any_fat = true});

        // Reads are counted by sector range. A read of the root, or of sectors outside the
        // directories, would add a range and break the count of ranges; a parent read again after
        // a descent would raise its count from 2 to 3.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> reads;
        for (const disk_stand_in::Transfer& t : kept.transfers)
            if (!t.write)
                ++reads[{t.first_sector, t.sector_count}];
        EXPECT_EQ(reads.size(), c.directory_clusters);
        for (const auto& [sectors, count] : reads) {
            EXPECT_EQ(sectors.second, c.image.geometry.sectors_per_cluster) << "at sector " << sectors.first;
            EXPECT_EQ(count, 2) << "at sector " << sectors.first;
        }
        EXPECT_LT(kept.transfers.size(), today.transfers.size());
        EXPECT_EQ(transfer_text(in_process::writes_of(kept.transfers)),
                  transfer_text(in_process::writes_of(today.transfers)));
        EXPECT_EQ(kept.status, 0);
        EXPECT_EQ(kept.out, today.out);
        EXPECT_EQ(first_difference(kept.image, today.image), -1) << "first differing byte";
    }
}

TEST(SubdirectoryWalk, RootIsWrittenCompactedUpToTheDirectoryBeforeTheDescent)
{
    FatImage image = make_fat_image();
    set_root_slots(image, {named("P"), deleted_slot("D1"), deleted_slot("D2"), dir_slot("DIR", 2), named("Q"),
                           deleted_slot("D3"), named("R")});
    make_directory(image, {2}, 0, {});

    Outcome outcome = in_process::repack(image);

    ASSERT_EQ(outcome.transfers.size(), 5u);
    // Closing the gap of D1 and D2 moves everything from DIR on up by two slots. The gap of D3,
    // shown as -, lies behind DIR and is still open in this first write; it is closed after the
    // return, in the last one.
    EXPECT_EQ(slot_names(outcome.transfers[0].data), "P,DIR,Q,-,R");
    EXPECT_EQ(slot_names(outcome.transfers[4].data), "P,DIR,Q,R");
    FatImage expected = image;
    set_root_slots(expected, {named("P"), dir_slot("DIR", 2), named("Q"), named("R"), never_used_slot(),
                              never_used_slot(), never_used_slot()});
    expect_same_image(outcome, expected);
}

TEST(SubdirectoryWalk, DirectoriesWithOtherBitsInsideASubdirectoryAreNotEntered)
{
    FatImage image = make_fat_image();
    set_root_slots(image, {dir_slot("DIR", 2)});
    // 0x12 and 0x14 are the directory bit 0x10 with the hidden bit 0x02 or the system bit 0x04.
    // SYSTEM moves up into the gap as a file would, but the clusters of both, at sectors 14 and
    // 16, appear in no transfer, and the gap inside HIDDEN stays.
    make_directory(image, {2}, 0, {dir_slot("HIDDEN", 3, 0x12), deleted_slot("GONE"), dir_slot("SYSTEM", 4, 0x14)});
    make_directory(image, {3}, 2, {deleted_slot("GONE"), named("KEEP")});
    make_directory(image, {4}, 2, {});
    FatImage expected = image;
    make_directory(expected, {2}, 0, {dir_slot("HIDDEN", 3, 0x12), dir_slot("SYSTEM", 4, 0x14)});

    Outcome outcome = in_process::repack(image);

    EXPECT_EQ(transfer_text(outcome.transfers), "W5x7 R12x2 W12x2 R5x7 W5x7");
    expect_same_image(outcome, expected);
}

// --any-fat follows chains in the whole of a wider FAT: a directory whose FAT entry lies past the
// FAT's first 8 KB (cluster 5,000 of a 16-bit FAT) is compacted like one near its start.
TEST(SubdirectoryWalk, FollowsAChainPastTheFirstEightKilobytesOfAWiderFat)
{
    // At two bytes an entry, cluster 5,000 has its entry at byte 10,000 of the FAT, beyond the
    // first 8,192. A 12-bit FAT could not have 6,000 clusters.
    FatImage image = make_fat_image(sized_geometry(16, 6000));
    set_root_slots(image, {dir_slot("FAR", 5000)});
    make_directory(image, {5000}, 0, {deleted_slot("X"), named("A")});

    Outcome outcome = in_process::checked_repack(image, {.any_fat = true});

    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(slot_names(region_after(outcome, image, {5000})), ".,..,A");
}

}  // namespace

// A write that fails part-way ends the run with the disk error messages and status 1, and
// whichever write it is, no entry is lost from the volume.
#include "repack_harness.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace testing_support;

Slot named(const std::string& name)
{
    return file_slot(name, attr_archive);
}

// A tree with gaps at every level, an entry that moves across a cluster boundary, and a
// directory below a subdirectory.
FatImage tree_with_gaps()
{
    FatImage image = make_fat_image();
    // Live and deleted slots alternate, so the root has something to close up before ONE, between
    // ONE and TWO, and after TWO. The numbers given to dir_slot are first clusters and must match
    // the chains passed to make_directory below.
    set_root_slots(image, {named("P"), deleted_slot("X1"), dir_slot("ONE", 2), deleted_slot("X2"), named("Q"),
                           dir_slot("TWO", 5), deleted_slot("X3"), named("R")});
    std::vector<Slot> one{deleted_slot("X4"), dir_slot("DEEP", 4)};
    // Subdirectory entries start at slot 3, so X4 is slot 3, DEEP slot 4, A1 to A29 slots 5 to 33
    // and CROSS slot 34. Dropping X4 moves A29 from slot 33 to 32, which is the step across the
    // boundary where a cluster holds 32 slots.
    for (int i = 1; i <= 29; ++i)
        one.push_back(named(std::string("A").append(std::to_string(i))));
    one.push_back(named("CROSS"));
    make_directory(image, {2, 3}, 0, one);
    make_directory(image, {4}, 2, {deleted_slot("X5"), deleted_slot("X6"), named("B")});
    make_directory(image, {5}, 0, {named("C"), deleted_slot("X7"), named("D")});
    return image;
}

std::uint16_t fat12_entry(const std::vector<std::uint8_t>& fat, std::uint16_t n)
{
    std::size_t at = n + n / 2;
    // Two 12-bit entries share three bytes. Entry 2 starts at byte 3 and takes the low half of
    // byte 4 as its top bits; entry 3 starts at byte 4, takes that byte's high half as its lowest
    // bits and byte 5 above it.
    return static_cast<std::uint16_t>(n % 2 == 0 ? fat[at] | (fat[at + 1] & 0x0F) << 8 : fat[at] >> 4 | fat[at + 1] << 4);
}

// Every live entry of the volume as "directory/name", found by walking it from the root.
void collect(const FatImage& image, const std::vector<std::uint8_t>& region, std::size_t first_slot,
             const std::string& where, std::multiset<std::string>& names, int depth)
{
    // Slots count from 1. Subdirectories are entered at 3, past "." and "..", since following
    // those would lead back up the tree.
    for (std::size_t at = (first_slot - 1) * 32; at + 32 <= region.size(); at += 32) {
        // Nothing behind a never-used slot is counted, so an entry stranded there by a half-done
        // write shows up as lost.
        if (region[at] == 0x00)
            break;
        if (region[at] == 0xE5)
            continue;
        std::string name(region.begin() + static_cast<long>(at), region.begin() + static_cast<long>(at) + 11);
        names.insert(where + "/" + name);
        if (region[at + 11] != attr_dir || depth > 8)
            continue;
        std::vector<std::uint16_t> chain;
        std::uint16_t cluster = static_cast<std::uint16_t>(region[at + 26] | region[at + 27] << 8);
        // Takes bytes 512 to 1023 as the first FAT, which presumes one reserved sector of 512
        // bytes. The tree uses clusters 2 to 5, whose entries lie in the first nine bytes.
        std::vector<std::uint8_t> fat(image.bytes.begin() + 512, image.bytes.begin() + 1024);
        // Free, bad and end-of-chain values stop the walk; the limit of 32 clusters stops it on a
        // chain that loops.
        while (cluster >= 2 && cluster < 0xFF7 && chain.size() < 32) {
            chain.push_back(cluster);
            cluster = fat12_entry(fat, cluster);
        }
        collect(image, directory_bytes(image, chain), 3, where + "/" + name, names, depth + 1);
    }
}

std::multiset<std::string> live_entries(const FatImage& image)
{
    // A multiset, because a run stopped between writes can leave the same entry in two slots.
    std::multiset<std::string> names;
    collect(image, root_bytes(image), 1, "", names, 0);
    return names;
}

TEST(FailedWrite, EndsTheRunAndLosesNoEntryWhicheverWriteItIs)
{
    FatImage image = tree_with_gaps();
    std::set<std::string> before;
    for (const std::string& name : live_entries(image))
        before.insert(name);
    repack_test::Outcome complete = repack_test::repack(image);
    ASSERT_EQ(complete.status, 0);
    unsigned writes = 0;
    for (const recording::Transfer& t : complete.transfers)
        writes += t.write ? 1 : 0;
    // Root before ONE; ONE before DEEP; DEEP; ONE; root before TWO; TWO; root.
    ASSERT_EQ(writes, 1 + 2 + 1 + 2 + 1 + 1 + 1u);

    // Writes are numbered from 1, as 0 means that none fails. Each pass starts again from the
    // untouched image.
    for (unsigned k = 1; k <= writes; ++k) {
        SCOPED_TRACE("failing write " + std::to_string(k));
        repack_test::Outcome outcome = repack_test::repack(image, k, 10);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.out.ends_with(
            "\r\n Error detected during disk read/write \r\n\r\n\r\n Error type 10 check DOS manual \r\n\r\n"))
            << visible(outcome.out);
        std::multiset<std::string> after = live_entries(FatImage{image.geometry, outcome.image});
        // Presence is enough: a duplicate is accepted, a missing name is not.
        for (const std::string& name : before)
            EXPECT_EQ(after.count(name) > 0, true) << name << " lost";
    }
}

TEST(FailedWrite, WriteProtectedDiskIsReportedAndLeftUnchanged)
{
    FatImage image = tree_with_gaps();
    // Code 0 selects the write-protect message, where the test above uses 10. Refusing the very
    // first write means nothing has reached the disk yet, so the image must match byte for byte.
    repack_test::Outcome outcome = repack_test::repack(image, 1, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(visible(outcome.out),
              visible("\r\n\r\nAanlyzing & packing ROOT directory \r\n"
                      "\r\n Error detected during disk read/write \r\n\r\n\r\n Attempt to write to protected disk"));
    EXPECT_EQ(first_difference(outcome.image, image.bytes), -1);
}

}  // namespace

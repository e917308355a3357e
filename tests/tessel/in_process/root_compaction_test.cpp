// The root pass on exact slot layouts: what moves, what stays, and what is written.
#include "in_process_run.h"

#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using in_process::slot_names;

// A 360 KB floppy whose root is one sector of 16 slots, so that a full root is small.
FatGeometry small_root()
{
    FatGeometry g = floppy_360k();
    // 16 entries of 32 bytes fill one 512-byte sector, which is why every case can expect a write
    // of a single sector.
    g.root_entries = 16;
    return g;
}

Slot named(const char* name)
{
    return file_slot(name, attr_archive, 0, 0);
}

// A never-used slot (byte 0 zero) whose other bytes are not zero, to show where copies of it go.
Slot marked_never_used()
{
    Slot slot = file_slot("XNEVER.USE", 0x00, 0x1234, 0x5678);
    // Byte 0 is cleared last, since file_slot puts the name's first letter there.
    slot[0] = 0x00;
    return slot;
}

// Byte 0 says never used; the attribute byte and first cluster say directory.
Slot never_used_directory()
{
    // If the scan went by the attribute alone, it would take this slot for a subdirectory and try
    // to enter it.
    Slot slot = dir_slot("STRAY", 2);
    slot[0] = 0x00;
    return slot;
}

// All 16 slots are in use, so no never-used slot ends the directory and the scan has to stop at
// the root's end.
std::vector<Slot> sixteen_with_deleted_eighth()
{
    std::vector<Slot> slots;
    for (int i = 1; i <= 16; ++i)
        slots.push_back(i == 8 ? deleted_slot("GONE") : named(std::string("F").append(std::to_string(i)).c_str()));
    return slots;
}

// What the full root must become: F1 to F7 stay, F9 to F16 each move up one slot, and slot 16,
// left free, is zero instead of a second copy of F16.
std::vector<Slot> fifteen_moved_up_and_zero()
{
    std::vector<Slot> slots;
    for (int i = 1; i <= 16; ++i) {
        if (i == 8)
            continue;
        slots.push_back(named(std::string("F").append(std::to_string(i)).c_str()));
    }
    slots.push_back(never_used_slot());
    return slots;
}

std::vector<Slot> concat(std::vector<std::vector<Slot>> parts)
{
    std::vector<Slot> slots;
    for (const std::vector<Slot>& part : parts)
        slots.insert(slots.end(), part.begin(), part.end());
    return slots;
}

// A long name's slots, then its short entry.
std::vector<Slot> with_long_name(std::string_view long_name, const Slot& short_slot)
{
    // The short slot is passed along because each long slot carries a checksum of the short name;
    // the entry itself must come directly after its set.
    std::vector<Slot> slots = long_name_slots(long_name, short_slot);
    slots.push_back(short_slot);
    return slots;
}

// Both lists may be shorter than the 16 slots of the root; the slots they leave out are expected
// to be zero after the run.
struct RootCase {
    const char* name;
    std::vector<Slot> before;
    std::vector<Slot> after;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of RootCase.
// Without it a failure would print the bytes of the object.
void PrintTo(const RootCase& c, std::ostream* os)
{
    *os << c.name;
}

class RootCompaction : public testing::TestWithParam<RootCase> {};

TEST_P(RootCompaction, CompactsTheRootAndWritesItOnce)
{
    const RootCase& c = GetParam();
    FatImage image = make_fat_image(small_root());
    set_root_slots(image, c.before);
    // A live entry marked directory names one, which the check of the tree looks into.
    for (const Slot& slot : c.before)
        if (slot[0] != 0 && slot[0] != 0xE5 && (slot[11] & attr_dir) != 0 && (slot[11] & attr_label) == 0)
            make_directory(image, {std::uint32_t{slot[26]}}, 0, {});
    // Copied only after the subdirectories are made, so that their clusters are in the expected
    // image too and the whole disks can be compared.
    FatImage expected = image;
    std::vector<std::uint8_t> zeros(root_size(expected));
    // The root is cleared before the expected slots go in, because a list after the run can be
    // shorter than the one before: six slots become three in the first case, and the old slots 4
    // to 6 must not remain.
    expected = in_process::with_region(expected, root_offset(expected), zeros);
    set_root_slots(expected, c.after);

    in_process::Outcome outcome = in_process::repack(image);

    EXPECT_EQ(outcome.status, 0);
    std::vector<std::uint8_t> root_after(outcome.image.begin() + static_cast<long>(root_offset(image)),
                                         outcome.image.begin() + static_cast<long>(root_offset(image) + root_size(image)));
    // The names are compared first because they show which slot is out of place; the next check
    // covers every byte of the disk, the FATs and the data area included.
    EXPECT_EQ(slot_names(root_after), slot_names(root_bytes(expected)));
    EXPECT_EQ(first_difference(outcome.image, expected.bytes), -1);
    // One sector is written at sector 5, the root's start. This holds for an empty or unchanged
    // root as well, since the default run writes the root whether or not anything moved.
    EXPECT_EQ(in_process::transfer_text(outcome.transfers), "W5x1");
}

// Closing a gap moves up all that follows it, up to the first never-used slot. P, D1, Q, D2, D3
// becomes P, Q, D2, D3: the gap before Q closes, while D2 and D3 have no live entry behind them
// and stay as deleted slots. With P, D1, a never-used slot and R, the never-used slot is copied
// over D1 and also stays where it was, and R beyond it does not move.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RootCompaction,
    testing::Values(
        RootCase{"LiveEntriesCloseUpOverTheDeletedOnes",
                 {named("P"), deleted_slot("D1"), named("Q"), deleted_slot("D2"), deleted_slot("D3"), named("R")},
                 {named("P"), named("Q"), named("R")}},
        RootCase{"DeletedEntriesBehindTheLastLiveOneMoveForward",
                 {named("P"), deleted_slot("D1"), named("Q"), deleted_slot("D2"), deleted_slot("D3")},
                 {named("P"), named("Q"), deleted_slot("D2"), deleted_slot("D3")}},
        RootCase{"DeletedOnlyAtTheEndIsUnchanged",
                 {named("P"), named("Q"), deleted_slot("D1"), deleted_slot("D2")},
                 {named("P"), named("Q"), deleted_slot("D1"), deleted_slot("D2")}},
        RootCase{"FullRootLeavesItsLastSlotZero", sixteen_with_deleted_eighth(), fifteen_moved_up_and_zero()},
        RootCase{"EmptyRootIsUnchanged", {}, {}},
        RootCase{"LiveEntryAfterANeverUsedSlotStays",
                 {named("P"), deleted_slot("D1"), marked_never_used(), named("R")},
                 {named("P"), marked_never_used(), marked_never_used(), named("R")}},
        RootCase{"DirectoriesWithOtherBitsMoveLikeFiles",
                 {dir_slot("HIDDEN", 2, 0x12), deleted_slot("D1"), dir_slot("ARCHIVE", 3, 0x30)},
                 {dir_slot("HIDDEN", 2, 0x12), dir_slot("ARCHIVE", 3, 0x30)}},
        RootCase{"LongNameSetsMoveWholeWithTheirEntry",
                 concat({{deleted_slot("D1")}, with_long_name("A long file name.txt", named("LONGNA~1.TXT")),
                         deleted_slots(with_long_name("Gone long name.txt", named("GONELO~1.TXT"))),
                         with_long_name("Another long one.txt", named("ANOTHE~1.TXT"))}),
                 concat({with_long_name("A long file name.txt", named("LONGNA~1.TXT")),
                         with_long_name("Another long one.txt", named("ANOTHE~1.TXT"))})},
        RootCase{"VolumeLabelKeepsItsPlaceInTheOrder",
                 {named("P"), deleted_slot("D1"), file_slot("LABEL", attr_label), named("Q")},
                 {named("P"), file_slot("LABEL", attr_label), named("Q")}},
        RootCase{"NeverUsedFirstSlotIsNotEnteredWhateverItsAttribute",
                 {never_used_directory()}, {never_used_directory()}},
        RootCase{"DeletedDirectoryIsOverwrittenAndNotVisited",
                 {named("P"), deleted_slot("OLDDIR", attr_dir), named("Q")},
                 {named("P"), named("Q")}}),
    [](const testing::TestParamInfo<RootCase>& info) { return info.param.name; });

TEST(RootCompactionScreen, HeadingAndCompletionLines)
{
    FatImage image = make_fat_image(small_root());
    // A single live entry leaves nothing to close, so this shows that the completion line appears
    // even when no slot moves.
    set_root_slots(image, {named("P")});
    in_process::Outcome outcome = in_process::repack(image);
    // The whole output is compared, so any added line, count or blank fails the test.
    EXPECT_EQ(visible(outcome.out),
              visible("\r\n\r\nAanlyzing & packing ROOT directory \r\nRoot directory repack complete\r\n\r\n"));
}

}  // namespace

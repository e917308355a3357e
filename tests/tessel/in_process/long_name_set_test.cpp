// The long-name set before a short entry, which the selection's names, --check's checksum list
// and the orphan count all take from one walk back from the entry.
#include "support/fat_image.h"
#include "tessel/directory/long_name_sets.h"
#include "tessel/plan/selection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::Slot;

// The short entry that ends the slots of every case; the walk starts from it and goes back.
const Slot entry = testing_support::file_slot("NAME~1.TXT");

std::vector<Slot> named(const std::string& name, const Slot& owner = entry)
{
    std::vector<Slot> slots = testing_support::long_name_slots(name, owner);
    // The entry added is always the shared one, whoever the owner is. Passing another owner
    // therefore gives a set whose checksum belongs to a different short name.
    slots.push_back(entry);
    return slots;
}

// Slots are numbered from 1. When no long-name slot belongs to the entry, set_first is the entry's
// own number, as in NoSet, where both are 2.
struct SetCase {
    const char* name;
    std::function<std::vector<Slot>()> slots;  // the short entry last
    // The walk may not go back past this slot. CutByTheFirstSlot starts at 2, so the set keeps its
    // slot 2, loses slot 1 and is not whole.
    std::uint32_t first_slot;
    std::uint32_t set_first;
    bool whole;
    bool checksum_matches;
    std::string long_name;  // as the selection reads it
};

// A long-name slot holds 13 characters, so 260 of them fill exactly 20 slots.
const std::string twenty_slots_long(260, 'n');

TEST(LongNameSet, IsWalkedBackFromItsEntry)
{
    const std::vector<SetCase> cases = {
        {"Whole", [] { return named("A long name.txt"); }, 1, 1, true, true, "A long name.txt"},
        {"NoSet", [] { return std::vector<Slot>{testing_support::file_slot("A"), entry}; }, 1, 2, false, true, ""},
        {"CutByTheFirstSlot", [] { return named("A long name.txt"); }, 2, 2, false, true, ""},
        {"NumberingBroken",
         [] {
             std::vector<Slot> slots = named("Twenty-seven characters ...");
             // The three long slots are numbered 3, 2, 1 from the front. With the middle one no
             // longer 2, the walk keeps only slot 3, next to the entry.
             slots[1][0] = 5;
             return slots;
         },
         1, 3, false, true, ""},
        {"ChecksumOfAnotherName", [] { return named("A long name.txt", testing_support::file_slot("OTHER")); }, 1, 1,
         true, false, ""},
        {"TwentySlots", [] { return named(twenty_slots_long); }, 1, 1, true, true, twenty_slots_long},
        // 0xE5 reads as number 5 flagged last; a deleted slot is in no set all the same.
        {"DeletedSlotNumberedLast",
         [] {
             std::vector<Slot> slots = named(std::string(60, 'd'));
             slots[0][0] = 0xE5;
             return slots;
         },
         1, 2, false, true, ""},
        {"NameEndsBeforeItsLastSlot",
         [] {
             std::vector<Slot> slots = named("A long name.txt");
             // This is the slot numbered 1, nearest the entry, and bytes 3 and 4 are its second
             // character. The name now ends after "A" while another slot follows, so the set is
             // whole and its checksum matches, yet no name is read.
             slots[1][3] = 0;
             slots[1][4] = 0;
             return slots;
         },
         1, 1, true, true, ""},
    };
    for (const SetCase& c : cases) {
        std::vector<Slot> slots = c.slots();
        std::vector<std::uint8_t> image;
        for (const Slot& slot : slots)
            image.insert(image.end(), slot.begin(), slot.end());
        // The entry is the last slot, so its number counted from 1 equals the slot count.
        auto k = static_cast<std::uint32_t>(slots.size());
        tessel::LongNameSet set = tessel::long_name_set_before(image, k, c.first_slot);
        // These checks do not stop the loop, so each case is still tried after one fails; the name
        // tells which.
        EXPECT_EQ(set.first, c.set_first) << c.name;
        EXPECT_EQ(set.whole, c.whole) << c.name;
        EXPECT_EQ(set.checksum_matches, c.checksum_matches) << c.name;
        EXPECT_EQ(tessel::long_name_before(image, k, c.first_slot), c.long_name) << c.name;
    }
}

}  // namespace

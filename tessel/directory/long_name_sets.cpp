// Long-name sets told from long-name slots that belong to no entry, by the sequence numbers and
// the flag of the set's last slot.
#include "tessel/directory/long_name_sets.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/slot_checks.h"

#include <algorithm>

namespace tessel {
namespace {

// Where a long-name slot keeps its 13 UTF-16 characters.
constexpr std::size_t long_char_offsets[long_name_slot_units] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Slots are numbered from 1, so slot 1 starts at byte 0 and k must not be 0.
std::span<const std::uint8_t> slot_bytes(std::span<const std::uint8_t> image, std::uint32_t k)
{
    return image.subspan((std::size_t{k} - 1) * dir_entry_size, dir_entry_size);
}

// The attribute alone does not decide, because a deleted slot can still carry the long-name one.
bool is_live_long_name(std::span<const std::uint8_t> slot)
{
    return slot[entry_name] != slot_never_used && slot[entry_name] != slot_deleted && slot[entry_attr] == attr_long_name;
}

}  // namespace

LongNameSet long_name_set_before(std::span<const std::uint8_t> image, std::uint32_t k, std::uint32_t first_slot)
{
    std::uint8_t sum = short_name_checksum(slot_bytes(image, k));
    LongNameSet set{.first = k};
    // n is both the distance from the entry and the sequence number expected there; n < k keeps k
    // - n from reaching slot 0.
    for (std::uint32_t n = 1; n < k && k - n >= first_slot; ++n) {
        std::span<const std::uint8_t> slot = slot_bytes(image, k - n);
        if (!is_live_long_name(slot) || (slot[entry_name] & long_sequence_mask) != n)
            break;
        set.first = k - n;
        // A wrong checksum is only noted and does not end the walk, so the set's extent rests on
        // numbers and flag alone.
        set.checksum_matches = set.checksum_matches && slot[entry_long_checksum] == sum;
        if ((slot[entry_name] & last_long_slot) != 0) {
            set.whole = true;
            break;
        }
    }
    return set;
}

std::u16string long_name_units(std::span<const std::uint8_t> image, std::uint32_t k, const LongNameSet& set)
{
    std::u16string units;
    // Goes from slot k - 1 back to set.first, since the slot nearest the entry holds the start of
    // the name. A set without slots has first equal to k and gives an empty string.
    for (std::uint32_t j = k; j > set.first; --j) {
        for (std::size_t offset : long_char_offsets)
            units += static_cast<char16_t>(get_le16(slot_bytes(image, j - 1), offset));
    }
    return units;
}

std::vector<LongNameSlot> long_name_slots(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<LongNameSlot> slots(std::size_t{place.slot_count} + 1, LongNameSlot::none);
    std::uint32_t k = place.first_slot;
    while (k <= place.slot_count) {
        if (!is_live_long_name(slot_bytes(image, k))) {
            ++k;
            continue;
        }
        std::uint32_t first = k;
        while (k <= place.slot_count && is_live_long_name(slot_bytes(image, k)))
            ++k;
        // The run ends at a slot that is no live long-name slot: a set when it is a live entry.
        bool entry_follows = k <= place.slot_count && slot_is_live(dir_slot(image, k));
        LongNameSet set = entry_follows ? long_name_set_before(image, k, place.first_slot) : LongNameSet{.first = k};
        // A set that is not whole counts as 0 slots, which leaves its entire run orphaned. For a
        // run in slots 4 to 8 before a live entry at 9 with a whole set of 2, slots 4 to 6 are
        // orphaned and 7 and 8 are in the set.
        std::uint32_t in_set = set.whole ? k - set.first : 0;
        std::fill(slots.begin() + first, slots.begin() + (k - in_set), LongNameSlot::orphaned);
        std::fill(slots.begin() + (k - in_set), slots.begin() + k, LongNameSlot::in_set);
    }
    return slots;
}

std::uint32_t count_orphaned_long_name_slots(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<LongNameSlot> slots = long_name_slots(image, place);
    // The vector is indexed by slot number, so the slot at this end position is itself not
    // counted.
    auto end = slots.begin() + end_of_slots(image, place);
    return static_cast<std::uint32_t>(std::count(slots.begin(), end, LongNameSlot::orphaned));
}

std::uint32_t count_long_name_slots_in_sets(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<LongNameSlot> slots = long_name_slots(image, place);
    // The unused element 0 stays none, so it never adds to the count.
    return static_cast<std::uint32_t>(std::ranges::count(slots, LongNameSlot::in_set));
}

}  // namespace tessel

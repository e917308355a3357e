// Long-name sets told from long-name slots that belong to no entry, by the sequence numbers and
// the flag of the set's last slot.
#include "tessel/directory/long_name_sets.h"

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/slot_checks.h"

#include <algorithm>

namespace tessel {
namespace {

bool is_live_long_name(DirEntry entry)
{
    return slot_is_live(entry) && slot_attr(entry) == attr_long_name;
}

// Of the run of live long-name slots from slot first to slot end - 1, how many at its end form a
// set with slot end: none when slot end is no live short entry or the numbers do not count
// back to a slot flagged last.
std::uint32_t set_length(std::span<std::uint8_t> image, std::uint32_t first, std::uint32_t end,
                         std::uint32_t slot_count)
{
    if (end > slot_count || !slot_is_live(dir_slot(image, end)))
        return 0;
    for (std::uint32_t n = 1; end - n >= first; ++n) {
        std::uint8_t status = slot_status(dir_slot(image, end - n));
        if ((status & long_sequence_mask) != n)
            return 0;
        if ((status & last_long_slot) != 0)
            return n;
    }
    return 0;
}

}  // namespace

std::vector<LongNameSlot> long_name_slots(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<LongNameSlot> slots(std::size_t{place.slot_count} + 1, LongNameSlot::none);
    std::uint32_t k = place.first_slot;
    while (k <= place.slot_count) {
        if (!is_live_long_name(dir_slot(image, k))) {
            ++k;
            continue;
        }
        std::uint32_t first = k;
        while (k <= place.slot_count && is_live_long_name(dir_slot(image, k)))
            ++k;
        std::uint32_t in_set = set_length(image, first, k, place.slot_count);
        std::fill(slots.begin() + first, slots.begin() + (k - in_set), LongNameSlot::orphaned);
        std::fill(slots.begin() + (k - in_set), slots.begin() + k, LongNameSlot::in_set);
    }
    return slots;
}

std::uint32_t count_orphaned_long_name_slots(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<LongNameSlot> slots = long_name_slots(image, place);
    auto end = slots.begin() + end_of_slots(image, place);
    return static_cast<std::uint32_t>(std::count(slots.begin(), end, LongNameSlot::orphaned));
}

std::uint32_t count_long_name_slots_in_sets(std::span<std::uint8_t> image, const DirectoryPlace& place)
{
    std::vector<LongNameSlot> slots = long_name_slots(image, place);
    return static_cast<std::uint32_t>(std::ranges::count(slots, LongNameSlot::in_set));
}

}  // namespace tessel

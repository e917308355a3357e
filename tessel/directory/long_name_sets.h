// The long-name set before a short entry, and which long-name slots of a directory stand in a
// set with the short entry right after them and which belong to no entry: what a delete that
// marked only the short entry leaves.
#pragma once

#include "tessel/directory/scan.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel {

// The long-name set before the short entry at slot k: the live long-name slots from slot k - 1
// back, none before first_slot, while they are numbered 1, 2, ... and up to the one flagged last.
struct LongNameSet {
    std::uint32_t first = 0;        // its slot furthest from the entry; k when it has none
    bool whole = false;             // its numbers end at a slot flagged last
    bool checksum_matches = true;   // each of its slots carries the checksum of the entry's name
};

LongNameSet long_name_set_before(std::span<const std::uint8_t> image, std::uint32_t k, std::uint32_t first_slot);

// The UTF-16 units one long-name slot holds.
inline constexpr std::size_t long_name_slot_units = 13;

// The UTF-16 units the set's slots hold, 13 a slot, from the one before the entry on: the
// name's end and its padding included.
std::u16string long_name_units(std::span<const std::uint8_t> image, std::uint32_t k, const LongNameSet& set);

// Per slot, numbered from 1 (entry 0 unused, slot_count + 1 entries), from the first slot of the
// scan on: a live long-name slot in a set, or in none. A set is the live long-name slots just
// before a live short entry, numbered 1, 2, ... back from it up to the one flagged last; its
// checksum does not decide it, so that a set that names its entry by another checksum stays
// with it.
std::vector<LongNameSlot> long_name_slots(std::span<std::uint8_t> image, const DirectoryPlace& place);

// The orphaned slots before the end of the slots the walk looks at.
std::uint32_t count_orphaned_long_name_slots(std::span<std::uint8_t> image, const DirectoryPlace& place);

// The long-name slots that are in sets: more of them after a compaction than before means that
// closing a gap gave an entry a long name it did not have.
std::uint32_t count_long_name_slots_in_sets(std::span<std::uint8_t> image, const DirectoryPlace& place);

}  // namespace tessel

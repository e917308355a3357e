// Which long-name slots of a directory stand in a set with the short entry right after them,
// and which belong to no entry: what a delete that marked only the short entry leaves.
#pragma once

#include "tessel/directory/scan.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessel {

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

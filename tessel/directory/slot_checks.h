// What the check of the tree asks of a directory's slots and of a file's chain: the "." and ".."
// a subdirectory begins with, each short name held once and none bad, long-name sets that name
// their entry, and a size that fills its chain.
#pragma once

#include "tessel/directory/dir_entry.h"
#include "tessel/directory/scan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessel {

using StoredName = std::array<std::uint8_t, entry_name_length>;

// The slot after the last one the walk looks at: the first never-used slot past the first slot
// the scan takes (which the scan takes for an ordinary one), or one past the last slot.
std::uint32_t end_of_slots(std::span<std::uint8_t> image, const DirectoryPlace& place);

// Slot 1 is "." naming the directory's own first cluster and slot 2 ".." naming its parent's
// (0 for the root).
bool begins_with_dot_entries(std::span<std::uint8_t> image, std::uint32_t own_cluster,
                             std::uint32_t parent_cluster, std::uint8_t fat_bits);

// A short name that two live slots before the end hold, long-name slots aside.
std::optional<StoredName> repeated_name(std::span<std::uint8_t> image, const DirectoryPlace& place);

// The short names of the live entries before the end whose long-name set, the live long-name
// slots just before the entry with their sequence counting up from 1, carries another checksum.
std::vector<StoredName> mismatched_long_names(std::span<std::uint8_t> image, const DirectoryPlace& place);

// The first live slot before the end, long-name slots aside, whose short name fsck.fat calls
// bad; 0 when there is none.
std::uint32_t first_bad_name_slot(std::span<std::uint8_t> image, const DirectoryPlace& place);

// The chain has as many clusters as the size needs, no more and no fewer.
bool size_fills_chain(std::uint32_t size, std::uint32_t clusters, std::uint32_t cluster_bytes);

}  // namespace tessel

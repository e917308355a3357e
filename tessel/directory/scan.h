// FAT's compaction scan, the first form of directory_form.h's, and its two slot operations.
#pragma once

#include "tessel/directory/directory_format.h"
#include "tessel/run_state.h"
#include "tessel/volume/fat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessel {

// One directory on the current path of the walk, from the deepest up.
struct WalkStep {
    std::uint32_t first_cluster = 0;
    const WalkStep* parent = nullptr;
};

// The directory being scanned: where its image lives on disk, how many slots it has, the slot
// the scan starts at, and what a subdirectory met by the scan is given.
struct DirectoryPlace {
    const ClusterTable* clusters = nullptr;  // null for a root directory in its own region
    std::uint32_t slot_count = 0;
    std::uint32_t first_slot = 1;
    std::int16_t child_indent = 5;
    const WalkStep* path = nullptr;  // the directories above a subdirectory met by the scan
    std::uint8_t fat_bits = 12;      // how wide the first clusters its entries name are
    DirectoryFormat format = DirectoryFormat::fat;
    // --any-fat: long-name slots that belong to no entry are closed over like deleted ones, so
    // that no entry is given a long name by the gap closing, and the gaps are closed in one pass.
    bool any_fat = false;
};

// What a live long-name slot is to the scan: in a set with the entry after it, or in none.
enum class LongNameSlot : std::uint8_t { none, in_set, orphaned };

struct ScanState {
    std::uint32_t cursor = 0;
    std::uint32_t counter = 0;
    std::uint8_t status = 0;  // byte 0 of the slot under the cursor
    std::uint8_t attr = 0;
    std::uint32_t gaps_closed = 0;  // deleted (and orphaned) slots closed so far
    // The one-pass sweep's own: each stop leaves the image as the slot-by-slot closing leaves it,
    // and these as they are for that image.
    bool one_pass = false;
    std::uint32_t never_used_at = 0;   // the never-used slot the scan ends at, or slot_count + 1
    std::uint32_t live_left = 0;       // live slots from the cursor up to that slot, gaps aside
    std::uint32_t live_past_end = 0;   // the first live slot past it, 0 for none
    std::vector<LongNameSlot> long_names{};  // per slot from 1, as the slots stand now
};

// True when a directory on the walk's path starts at first_cluster: an entry naming it would
// put a directory inside itself.
bool on_walk_path(const WalkStep* path, std::uint32_t first_cluster);

// True when a slot from the cursor up to slot cursor + (slot_count - counter) is live.
bool live_entry_ahead(std::span<std::uint8_t> image, std::uint32_t slot_count,
                      std::uint32_t counter, std::uint32_t cursor);

// Moves the slots behind the cursor down one slot, up to and including the first never-used
// one; a run that reaches the last slot leaves it as 32 zero bytes.
void close_gap(std::span<std::uint8_t> image, std::uint32_t cursor, std::uint32_t slot_count,
               std::uint32_t counter);

// The scan in steps, for a walk that does not descend: start_scan takes the first slot (false
// when there is none to scan), and with --any-fat what the one-pass sweep needs; scan_to_subdirectory compacts up to the next subdirectory entry
// the scan enters and stops on it (true) or runs to the end of the scan (false);
// scan_past_subdirectory steps past that entry, false when the scan ends there.
bool start_scan(std::span<std::uint8_t> image, const DirectoryPlace& place, ScanState& scan);
bool scan_to_subdirectory(std::span<std::uint8_t> image, std::uint32_t slot_count, ScanState& scan);
bool scan_past_subdirectory(std::span<std::uint8_t> image, std::uint32_t slot_count, ScanState& scan);

// Whether scan_to_subdirectory, from where the scan stands, can change the image: only a gap it
// meets before its next stop makes it move slots (true for the slot-by-slot scan, which is not
// asked). Without one it moves nothing.
bool gap_before_next_stop(std::span<std::uint8_t> image, const ScanState& scan);

// Where the scan stood when the directory was last written (or read: the cursor before the first
// slot, no gap closed). Slots up to that cursor are never moved again, and nothing moves while no
// gap is closed, so a write need compare with the disk only from the slot first_changed_slot
// gives: the slot after that cursor, or slot_count + 1 when nothing changed.
struct WrittenAt {
    std::uint32_t cursor = 0;
    std::uint32_t gaps_closed = 0;
};

WrittenAt scan_start_written(const DirectoryPlace& place);
std::uint32_t first_changed_slot(const ScanState& scan, const WrittenAt& written, std::uint32_t slot_count);
// The byte of an image where slot k begins.
std::size_t slot_offset(std::uint32_t k);

}  // namespace tessel

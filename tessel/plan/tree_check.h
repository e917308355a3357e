// The read-only pass over the whole tree that the repack will walk, made before its first write:
// every directory it would enter, the sectors it would write for each, and the refusal of a
// tree whose repack could damage it.
#pragma once

#include "tessel/plan/selection.h"
#include "tessel/run_state.h"
#include "tessel/undo/undo_file.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tessel {

struct UndoStream;

// A directory is named by its parent and its own entry, so that a deep tree's paths are not held
// once for every directory below them.
struct DirectoryPlan {
    std::size_t parent = 0;              // its index in TreePlan::directories; the root's own
    std::string name{};                  // its entry's "NAME.EXT"; empty for the root
    // The logical sectors the repack writes for it, in write order; none listed when the check
    // was not asked to.
    std::vector<std::uint32_t> sectors{};
    ClusterTable clusters{};             // a subdirectory's chain; the root's is the run's
    std::uint32_t checksum = 0;          // CRC-32 of the directory as read, which the repack reads again
    std::uint32_t gap_slots = 0;         // deleted (with --any-fat, orphaned) slots before live entries
    bool written = true;                 // chosen by the selection; one not chosen is only walked
    // The short names ("NAME.EXT") of entries whose long-name set carries another name's checksum.
    std::vector<std::string> long_name_mismatches{};
    // Long-name slots in no set with the entry after them, which --any-fat closes over.
    std::uint32_t orphaned_long_name_slots = 0;
};

struct TreePlan {
    std::deque<DirectoryPlan> directories;  // in the order the repack writes them first
    // The directory the repack will refuse as too large once it reaches it, and enter nothing
    // after; empty when there is none.
    std::string too_large;
    // Its clusters the repack reads before it refuses it: none for a chain longer than it takes.
    ClusterTable too_large_clusters;
    // When sectors are listed and no undo file takes them as the walk goes: a record for each
    // sector the repack writes, in the order it first writes them.
    std::vector<UndoRecord> undo_records;
};

// "\\" for the root, "\\SUB1\\SUB2" below it.
std::string directory_path(const TreePlan& plan, std::size_t index);

// After the FAT and the root are read into run: walks the tree read-only; refuses (message,
// status 1, nothing written) or fills plan. The root image is copied from dir_buffer, which the
// walk leaves as it found it; subdirectories are read into memory of the walk's own. Refuses a
// DIR of the selection that names none of the directories walked. list_sectors: the plan lists
// each directory's sectors and their undo records, which go to undo as the walk reaches them
// when it is given, else stay in the plan.
void check_tree(TesselRun& run, TreePlan& plan, const Selection& selection = {}, bool list_sectors = true,
                UndoStream* undo = nullptr);

}  // namespace tessel

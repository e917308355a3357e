// A run's result on an exFAT volume judged against the volume as it was, read by the tests' own
// code: every directory, walked from the root, keeps its sets in use byte for byte and in their
// order, stands compact, keeps its clusters and length, and no byte outside the directories'
// clusters changed. Each fault is a line naming the directory and the entry.
#pragma once

#include "support/fat_image.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

// A directory as the walk from the root finds it, depth first in the order of its entries.
struct ExfatDirectoryRegion {
    std::string path;  // "/" for the root, "/a/b" below it, names in UTF-8
    std::vector<std::string> names;  // the path's names from the root down, none for the root
    Chain clusters;
    std::uint64_t length = 0;  // bytes: the root's chain, a subdirectory's DataLength
    bool no_fat_chain = false;
};

// The tree of a volume image; what the walk could not follow (not exFAT, a cluster outside the
// heap, a loop, a chain shorter than the length) is told in `faults`.
struct ExfatTree {
    std::vector<ExfatDirectoryRegion> directories;
    std::vector<std::string> faults;
};
ExfatTree exfat_tree(std::span<const std::uint8_t> volume);

// What makes `after` not the compaction of `before`, a line each; none when it is one.
std::vector<std::string> exfat_compaction_faults(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);
// What a run is to leave of a directory: it compacted, as it was, or either (its sets in use
// kept in their order all the same).
enum class ExfatOutcome { compacted, unchanged, either };
// The same, each directory named in `outcomes` by its path judged by its outcome, any other as
// compacted.
std::vector<std::string> exfat_compaction_faults(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                                                 const std::map<std::string, ExfatOutcome>& outcomes);
// The same, each line a failure of the test.
void expect_exfat_compacted(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);

// The tests' own compaction, by the plainest rule: in every directory the entries in use before
// its end moved to its front in their order, those vacated up to the old end zeroed.
std::vector<std::uint8_t> exfat_compacted_plainly(std::vector<std::uint8_t> volume);

}  // namespace testing_support

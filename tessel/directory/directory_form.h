// What the walk, the plan and the writes ask of a directory, whatever its format: the compaction
// of its image in steps (up to each subdirectory it enters, then to the end), the entries that
// hold chains and how their clusters are found, the refusals its entries earn, its entries' names,
// the root's own tables, and from which byte a write can find a change. Each function switches
// on the format: FAT's slots with their long-name sets (scan.h, slot_checks.h, long_name_sets.h),
// or exFAT's entry sets, compacted whole at the first step (exfat_entries.h, exfat_directory.h,
// exfat_chain.h).
#pragma once

#include "tessel/directory/directory_format.h"
#include "tessel/directory/exfat_directory.h"
#include "tessel/directory/scan.h"
#include "tessel/plan/selection.h"
#include "tessel/run_state.h"
#include "tessel/volume/exfat_chain.h"
#include "tessel/write/changed_sectors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel {

// An entry's name: FAT's 11 stored characters, or exFAT's UTF-16 name.
struct EntryName {
    std::array<std::uint8_t, 11> stored{};
    std::u16string utf16{};
};

// An entry that holds a chain: a subdirectory the compaction enters, or any entry whose clusters
// the check claims. FAT finds its chain in the FAT from its first cluster; exFAT where its stream
// says, chained or contiguous.
struct ChainEntry {
    EntryName name{};
    std::string long_name{};  // FAT's long name of an entered subdirectory, for the selection
    std::uint32_t first_cluster = 0;
    std::uint32_t slot = 0;  // FAT: its slot in the compacted image, from 1; exFAT: its File entry, from 0
    ExfatStream stream{};    // exFAT's
    bool subdirectory = false;
    bool sized_file = false;  // FAT: a file, whose size must fill its chain
    std::uint32_t size = 0;
};

// Where a compaction stands.
struct Compaction {
    DirectoryFormat format = DirectoryFormat::fat;
    ScanState scan{};      // FAT's scan
    WrittenAt written{};   // FAT: where the scan stood at the last write
    // exFAT: the subdirectories of the compacted image, the next one to stop at, and whether the
    // image changed since the last write.
    std::vector<ExfatChildDirectory> children{};
    std::size_t next_child = 0;
    bool compacted = false;
    bool changed = false;
    std::uint32_t gaps_closed = 0;  // entries not in use that the compaction moved sets over
};

// False when there is nothing to compact.
bool start_compaction(std::span<std::uint8_t> image, const DirectoryPlace& place, Compaction& compaction);
// Compacts up to the next subdirectory the compaction enters and stops on it (true), or to the
// end (false).
bool compact_to_subdirectory(std::span<std::uint8_t> image, const DirectoryPlace& place, Compaction& compaction);
// The entry it stopped on.
ChainEntry stopped_at(std::span<std::uint8_t> image, const DirectoryPlace& place, const Compaction& compaction);
// Steps past that entry; false when the compaction ends there.
bool compact_past_subdirectory(std::span<std::uint8_t> image, const DirectoryPlace& place, Compaction& compaction);
// Whether the next step can change the image.
bool change_before_next_stop(std::span<std::uint8_t> image, const Compaction& compaction);
// The byte of the image the next step changes from at the earliest.
std::size_t next_change_at(const Compaction& compaction);
// The byte from which the image may differ from what its last write (or its read) left on the
// disk: the image's size when nothing changed; and a write of it noted.
std::size_t changed_from(const DirectoryPlace& place, const Compaction& compaction);
void note_write(Compaction& compaction);
// The entries not in use the compaction closed so far.
std::uint32_t gaps_closed(const Compaction& compaction);

// The whole compaction over image, in memory: the subdirectories it enters, in order, and the
// entries not in use it closed. writes, when given, follows every image the repack writes of
// the directory on the way: where the compaction stops at a subdirectory, and at its end.
std::vector<ChainEntry> entered_subdirectories(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                               std::uint32_t& gaps, SectorWrites* writes = nullptr);
// The same, with FAT's long names of the subdirectories, as the compacted image holds them.
std::vector<ChainEntry> entered_with_long_names(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                                std::uint32_t& gaps, SectorWrites& writes);

// The slot a directory's entries begin at: FAT's given one (past "." and ".."), or exFAT's,
// which has no such entries.
std::uint32_t first_entry_slot(DirectoryFormat format, std::uint32_t fat_first_slot);

// An entry's name in a path; on the screen lines of the repack (FAT: the 11 stored characters up
// to a zero among them); and as the selection matches it.
std::string name_in_path(DirectoryFormat format, const EntryName& name, bool utf8);
std::string name_on_screen(DirectoryFormat format, const EntryName& name, bool utf8);
DirectoryName name_to_match(DirectoryFormat format, const EntryName& name, const std::string& long_name);
// The table that says what case is when names are matched (exFAT's up-case table), or none.
const UpcaseTable* case_table(const TesselRun& run);

// A refusal: its message and the argument after the path; no format for none.
struct FormRefusal {
    const char* format = nullptr;
    std::string argument{};
};

// The refusal a directory's entries earn when read (FAT: a subdirectory without its "." and
// ".."; exFAT: an entry set's fault), or none. The root is the place without a path.
const char* refusal_when_read(std::span<std::uint8_t> image, const DirectoryPlace& place, std::uint32_t root_cluster);

// What a directory the repack walks holds as read, for its plan and for the refusals after its
// compaction; refusal is FAT's name held twice. written: the selection has it written.
struct EntriesAsRead {
    FormRefusal refusal{};
    std::vector<std::string> long_name_mismatches{};
    std::uint32_t orphaned_long_name_slots = 0;
    std::uint32_t bad_name_slot = 0;  // FAT: the first slot with a bad short name, 0 for none
    bool sets_to_keep = false;        // FAT without --any-fat: no long-name set may be made
    std::uint32_t in_sets_as_read = 0;
};
EntriesAsRead check_entries_as_read(std::span<std::uint8_t> image, const DirectoryPlace& place, bool written);
// The refusal the compacted image earns, gap_slots closed, or none.
FormRefusal refusal_after_compaction(std::span<std::uint8_t> compacted, const DirectoryPlace& place,
                                     const EntriesAsRead& as_read, bool written, std::uint32_t gap_slots);

// The entries of an image that hold chains, in the order of the image, but for the first
// `entered` subdirectories (those the compaction enters, claimed when they are walked).
std::vector<ChainEntry> chain_entries(std::span<std::uint8_t> image, const DirectoryPlace& place, std::size_t entered);

// The clusters an entry holds, one at a time, as far as they can be followed without a fault.
struct HeldClusters {
    DirectoryFormat format = DirectoryFormat::fat;
    std::uint32_t cluster = 0;  // FAT: the next one
    std::uint32_t last = 0;
    bool started = false;
    bool whole = false;  // FAT: the chain ended on an end mark
    std::vector<ExfatExtent> extents{};
    std::size_t extent = 0;
    std::uint32_t offset = 0;
};
HeldClusters start_held_clusters(const TesselRun& run, const ChainEntry& entry);
bool next_held_cluster(const TesselRun& run, HeldClusters& held, std::uint32_t& cluster);
// Whether an entry's size agrees with the chain followed whole, of `clusters` clusters.
bool size_agrees(const TesselRun& run, const ChainEntry& entry, const HeldClusters& held, std::uint32_t clusters);

// A subdirectory's clusters into table: its fault (the message), or too large to take (complete:
// its chain ended, so that the repack reads it before it refuses).
struct SubdirectoryClusters {
    const char* fault = nullptr;
    bool too_large = false;
    bool complete = true;
};
SubdirectoryClusters subdirectory_clusters(const TesselRun& run, const ChainEntry& entry, ClusterTable& table);
// Whether the FATs agree on a directory's chain (exFAT's second FAT is not the walk's concern).
bool fats_agree(TesselRun& run, std::uint32_t first_cluster, std::uint32_t cluster_count);

// The root's own tables whose clusters are theirs alone (exFAT's allocation bitmap and up-case
// table), named as a refusal names them.
struct RootTable {
    const char* name = nullptr;
    std::vector<std::uint32_t> clusters{};
};
std::vector<RootTable> root_tables(const TesselRun& run);

// The message for a written directory's cluster that another chain holds too.
const char* shared_clusters_format(DirectoryFormat format);

}  // namespace tessel

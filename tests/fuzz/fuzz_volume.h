// The whole-run fuzz target's own reading of a FAT volume image, apart from tessel's: the
// geometry from the boot sector, chains in the active FAT, and the directory tree walked as
// the repack walks it, each directory with its path's names and its entries. Every read is
// bounded by the image, so any bytes at all can be read; what lies past the image reads as
// missing, never as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The oracle is not the code under test: keeping it out of the coverage map keeps the fuzzer's
// attention on tessel and makes each run cheaper.
#define ORACLE __attribute__((no_sanitize("coverage")))

namespace fuzz_volume {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t slot_size = 32;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_label = 0x08;
inline constexpr std::uint8_t attr_long_name = 0x0F;
inline constexpr std::uint8_t slot_never_used = 0x00;
inline constexpr std::uint8_t slot_deleted = 0xE5;

// Whether the boot sector names exFAT ("EXFAT   " at offset 3).
bool is_exfat(std::span<const std::uint8_t> image);
// The sector size the platform moves for the volume: the boot sector's field at offset 11 (on
// exFAT the power of two at offset 108) when it is a power of two from 128 to 4096, else 512.
std::size_t platform_sector_size(std::span<const std::uint8_t> image);

struct Geometry {
    std::size_t sector_size = 512;
    unsigned fat_bits = 12;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t fat_start = 0;         // the first FAT copy
    std::uint32_t sectors_per_fat = 0;
    std::uint32_t fat_count = 0;
    std::uint32_t active_fat_start = 0;  // the copy chains are read in
    std::uint32_t root_start = 0;        // the root region (FAT12, FAT16)
    std::uint32_t root_sectors = 0;
    std::uint32_t root_entries = 0;      // the slots of the root region, which its last sector may pass
    std::uint32_t data_start = 0;
    std::uint32_t clusters = 0;          // data clusters, numbered from 2
    std::uint32_t root_cluster = 0;      // FAT32's root chain; 0 on FAT12 and FAT16
};

// The geometry as a run reads it: with any_fat the type by the count of clusters (FAT32 also
// where the boot sector says so: no 16-bit FAT size and no root entries), the 32-bit counts
// where the 16-bit ones are 0, FAT32's active FAT when mirroring is off; without it FAT12 and
// the 16-bit fields alone. Only the layout a run can take is read right; for any other the
// run refuses, and nothing beyond its bytes being kept is checked.
Geometry read_geometry(std::span<const std::uint8_t> image, bool any_fat);

std::uint32_t cluster_sector(const Geometry& g, std::uint32_t cluster);
// The cluster a sector lies in; 0 for one before the data area or past the clusters.
std::uint32_t cluster_of_sector(const Geometry& g, std::uint64_t sector);
bool in_root_region(const Geometry& g, std::uint64_t sector);

struct Chain {
    std::vector<std::uint32_t> clusters;
    bool whole = false;  // ends on an end or bad mark, not on damage, a loop or the length cap
};

// The clusters from first on, as the active FAT links them.
Chain chain_from(const Geometry& g, std::span<const std::uint8_t> image, std::uint32_t first);

// The first cluster a short entry names (on FAT32 with its high word).
std::uint32_t first_cluster(const Geometry& g, std::span<const std::uint8_t> slot);

// An entry of a directory as the run must keep it: a short entry with the complete long-name
// set just before it, or a long-name slot that is not part of one (an orphan, which a run may
// drop but never join to an entry). Deleted and never-used slots are not entries.
struct Entry {
    Bytes bytes;          // its slots, in order
    bool orphan = false;  // a lone long-name slot
    bool operator==(const Entry&) const = default;
};
std::vector<Entry> entries_of(std::span<const std::uint8_t> region);
// Which slots belong to an entry: short entries and the slots of their sets, no lone slot.
std::vector<bool> entry_slots(std::span<const std::uint8_t> region);

// The long name of the complete set before short entry k (0-based), none when there is no
// set. Unsure where a run may read another: a set the oracle does not take (a long-name slot
// just before the entry all the same, or one before first_slot), a character beyond ASCII, or
// a name that ends before its set's last slot.
struct LongName {
    std::optional<std::string> name;
    bool unsure = false;
};
LongName long_name_before(std::span<const std::uint8_t> region, std::size_t k, std::size_t first_slot);
// "NAME.EXT" from a short entry's 11 bytes, as a DIR word names it.
std::string short_name(std::span<const std::uint8_t> slot);

// A directory on the path down to one: its names.
struct PathName {
    std::string short_name;
    std::optional<std::string> long_name;
    bool long_name_unsure = false;
};

struct Directory {
    std::vector<std::uint32_t> sectors;  // where it lies, in slot order
    std::vector<std::uint32_t> clusters; // its chain; empty for a root region
    std::vector<PathName> path;          // from the root down; the root has none
    std::size_t first_slot = 0;          // the first slot the scan takes: 0, or 2 past . and ..
    std::size_t slot_count = 0;          // a root region's slots; 0: every slot its sectors hold
    bool surely_entered = true;          // reached by no path that a never-used first slot begins
};

// Every directory the repack can enter, from the root down: the root, then in slot order every
// live short entry whose attribute is exactly the directory bit, on a whole chain of its own,
// that stands before its directory's end (the first never-used slot, the first slot aside),
// each directory entered once.
struct Tree {
    std::vector<Directory> directories;
    // How many chains of live entries (files and directories, long-name slots and labels aside)
    // pass each cluster, in the directories walked, and which of them a walked directory's
    // passes.
    std::vector<std::uint32_t> holders;
    std::vector<bool> on_directory;
};
Tree walk_tree(const Geometry& g, std::span<const std::uint8_t> image);

// A directory's bytes: its sectors back to back, as far as the image has them.
Bytes directory_bytes(const Geometry& g, std::span<const std::uint8_t> image, const Directory& d);

}  // namespace fuzz_volume

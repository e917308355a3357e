// Volumes that mkfs.fat makes and mtools fills (FAT12, FAT16 and FAT32, whole or in a
// partition), and the checks of what a run left on one: fsck.fat -n clean, the mdir listing and
// every file's contents as before, every directory compact, nothing but directories changed.
#pragma once

#include "support/process.h"
#include "support/workspace.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// mkfs.fat's choices for a volume.
struct ToolVolume {
    const char* name;
    unsigned kilobytes;
    bool partitioned = false;          // one primary partition behind a master boot record (FAT12)
    unsigned sectors_per_cluster = 0;  // -s; 0: what mkfs.fat chooses
    unsigned fat_bits = 12;            // -F
    unsigned sector_size = 512;        // -S
};

void PrintTo(const ToolVolume& v, std::ostream* os);

// A workspace holding the image, its drive table and the files copied onto it.
struct VolumeWorkspace {
    Workspace space;
    std::string dir = space.dir;
    std::string image = space.path("volume.img");
    std::string letter;
    std::size_t base = 0;  // the volume's first byte in the image
    std::size_t size = 0;  // the volume's bytes

    RunOptions options(std::vector<std::string> args) const { return space.options(std::move(args)); }
    RunResult tool_run(const std::string& name, std::vector<std::string> args) const;
    // An mtools command that must succeed.
    void mtools(const std::string& name, std::vector<std::string> args) const;
    std::string on_drive(const std::string& path) const { return letter + ":" + path; }
};

// The image made by mkfs.fat (a sparse file), its drive in the table.
void format(VolumeWorkspace& w, const ToolVolume& v);

// The text of the n-th file: 40 n numbered lines.
std::string content(int n);

// Files, long names (two of them alike in their first letters), nested directories, a hidden
// one with a directory inside, a removed directory, and deletions at every level: the root,
// DOCS, DEEP, DEEPER, EMPTY, MANY, HID, INSIDE and LATE, nine directories.
void populate(const VolumeWorkspace& w);
inline constexpr std::size_t populated_directories = 9;

// A directory's slots in the image: its extents (byte offset, length), and the first slot that
// the compaction keeps in order (1 for the root, 3 past "." and "..").
struct DirectoryRegion {
    std::vector<std::pair<std::size_t, std::size_t>> extents;
    std::size_t first_slot;
};

std::string region_bytes(const std::string& image, const DirectoryRegion& region);
// Every directory of the volume at byte `base` of the image, found from the root down.
std::vector<DirectoryRegion> directories(const std::string& image, std::size_t base);
// Live slots from the first slot on, then none: the position of the first live slot that
// stands behind a free one, or -1.
long first_stray_slot(const std::string& bytes, std::size_t first_slot);
// How many of the directories have a live slot behind a free one.
std::size_t directories_with_gaps(const std::string& image, std::size_t base);

std::string listing(const VolumeWorkspace& w);  // mdir -/ -a
// Every file and directory copied out into `into` by mcopy, by path: contents, or "<dir>".
std::map<std::string, std::string> copied_out(const VolumeWorkspace& w, const std::string& into);

// What a volume must still be after any run: checking clean, listing as before, holding the
// same files.
struct SoundVolume {
    std::string listed;
    std::map<std::string, std::string> files;
};

SoundVolume sound_volume(const VolumeWorkspace& w);
void expect_fsck_clean(const VolumeWorkspace& w);
void expect_sound(const VolumeWorkspace& w, const SoundVolume& before, const std::string& tag);

// A volume as it was before a repack: its image, and what it listed and held.
struct VolumeBefore {
    std::string image;
    SoundVolume sound;
};

VolumeBefore volume_before(const VolumeWorkspace& w);
// After a repack: sound, every directory compact, and no byte outside the directories changed.
void expect_repacked(const VolumeWorkspace& w, const VolumeBefore& before);
// The part of it that needs no mtools: every directory compact, nothing else changed.
void expect_only_directories_compacted(const VolumeWorkspace& w, const std::string& before_image);

}  // namespace testing_support

// What the walk, the plan and the writes ask of a directory, whatever its format: the compaction
// of its image in steps (up to each subdirectory it enters, then to the end), the subdirectory a
// step stops at and where its clusters lie, and from which byte a write can find a change. Each
// function switches on the place's format: FAT's slots with their long-name sets (scan.h), or
// exFAT's entry sets, compacted whole at the first step (exfat_entries.h).
#pragma once

#include "tessel/directory/directory_format.h"
#include "tessel/directory/exfat_directory.h"
#include "tessel/directory/scan.h"
#include "tessel/write/changed_sectors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessel {

// A subdirectory entry the compaction enters. FAT names it by its stored name and finds its
// chain in the FAT from its first cluster; exFAT by its name, its clusters where its stream says.
struct EnteredEntry {
    std::array<std::uint8_t, 11> name{};  // FAT's 11 stored characters
    std::u16string exfat_name{};
    std::uint32_t first_cluster = 0;
    std::uint32_t slot = 0;  // FAT: its slot in the compacted image, from 1; exFAT: its File entry, from 0
    ExfatStream stream{};     // exFAT's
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
EnteredEntry stopped_at(std::span<std::uint8_t> image, const DirectoryPlace& place, const Compaction& compaction);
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
std::vector<EnteredEntry> entered_subdirectories(std::span<std::uint8_t> image, const DirectoryPlace& place,
                                                 std::uint32_t& gaps, SectorWrites* writes = nullptr);

}  // namespace tessel

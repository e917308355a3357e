// The state of one tessel run: the drive's layout, the one transfer record and the two memory
// areas the disk's regions are read into. One struct, so a test can hold a run of its own.
#pragma once

#include "tessel/media.h"
#include "tessel/sector_io.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace tessel {

struct Rehearsal;

struct TesselRun {
    DiskLayout layout;
    SectorRequest request;
    std::array<std::uint8_t, dir_buffer_size> dir_buffer{};
    std::array<std::uint8_t, fat_buffer_size> fat_buffer{};
    // The directory in dir_buffer as the disk holds it, taken when it is read and after it is
    // written: what a write compares with, and what a write that fails part-way puts back.
    std::array<std::uint8_t, dir_buffer_size> dir_on_disk{};
    // First clusters of the subdirectories entered so far: on a damaged volume two entries can
    // name one directory, and entering it again from each would take exponential time.
    std::bitset<4096> entered_directories;
    // First clusters of the directories the selection leaves unwritten; bit 0 is the root.
    std::bitset<4096> skipped_directories;
    // A directory write sends only the sectors that differ from what the disk holds, and the
    // tree check's plan lists only those. Off, every sector of a directory is written each time,
    // so that a write-protected or full disk fails where it always has.
    bool changed_sectors_only = false;
    // Set while the repack is rehearsed on a copy in memory, before an undo file is written.
    Rehearsal* rehearsal = nullptr;
    // The undo file written for this run, named when the disk is left damaged; empty without one.
    std::string undo_path;
};

}  // namespace tessel

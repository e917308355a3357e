// The state of one tessel run: the drive's layout, the one transfer record and the memory the
// disk's regions are read into, each sized from the layout. One struct, so a test can hold a run
// of its own.
#pragma once

#include "tessel/directory/directory_format.h"
#include "tessel/volume/exfat_boot.h"
#include "tessel/volume/exfat_upcase.h"
#include "tessel/volume/media.h"
#include "tessel/write/sector_io.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel {

struct TreePlan;

// A directory's chain as the first logical sector of each cluster, in chain order.
struct ClusterTable {
    std::vector<std::uint32_t> cluster_sectors;
    std::uint32_t cluster_count = 0;
};

struct TesselRun {
    DiskLayout layout;
    SectorRequest request;
    // --any-fat: FAT16 and FAT32 volumes and directories up to the FAT limit are taken.
    bool any_fat = false;
    // What the volume's directories are: exFAT ones only with --any-fat.
    DirectoryFormat format = DirectoryFormat::fat;
    // exFAT: the boot sector's fields, which run.layout is filled from; the active allocation
    // bitmap (a bit a cluster of the heap) and the up-case table, read from where the root's
    // entries say.
    ExfatLayout exfat;
    std::vector<std::uint8_t> allocation_bitmap;
    UpcaseTable upcase_table;
    // A root directory held in clusters (FAT32, exFAT): its chain, taken when the root is read.
    ClusterTable root_clusters;
    // The boot sector, then the one directory being worked on, clusters back to back.
    std::vector<std::uint8_t> dir_buffer;
    // The whole FAT that is read.
    std::vector<std::uint8_t> fat_buffer;
    // The directory in dir_buffer as the disk holds it, taken when it is read and after it is
    // written: what a write compares with, and what a write that fails part-way puts back.
    std::vector<std::uint8_t> dir_on_disk;
    // A directory write sends only the sectors that differ from what the disk holds, and the
    // tree check's plan lists only those. Off, every sector of a directory is written each time,
    // so that a write-protected or full disk fails where it always has.
    bool changed_sectors_only = false;
    // What the check of the tree planned, which the repack follows: plan_cursor is the index of
    // the directory it entered last.
    const TreePlan* plan = nullptr;
    std::size_t plan_cursor = 0;
    // The undo file written for this run, named when the disk is left damaged; empty without one.
    std::string undo_path;
};

}  // namespace tessel

// The reads of an exFAT volume before its directories are walked: the FAT in use, as far as the
// heap's clusters have entries; the root's chain through it and the root into dir_buffer; then,
// where the root's entries say, the allocation bitmap and the up-case table, each checked, and
// the root's chain and the tables' own checked against the bitmap. Every refusal comes before
// the first write, and a read that fails ends the run as a disk error does.
#pragma once

namespace tessel {

struct TesselRun;

// Into fat_buffer, of run.exfat's checked layout.
void read_exfat_fat(TesselRun& run);

// The root into dir_buffer, its chain in run.root_clusters; the tables into run.allocation_bitmap
// and run.upcase_table. The clusters the tables hold are the check of the tree's to claim.
void read_exfat_root(TesselRun& run);

}  // namespace tessel

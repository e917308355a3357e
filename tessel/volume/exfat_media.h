// An exFAT volume as --any-fat takes it: run.layout filled from its boot sector, so that the
// geometry and the transfers every volume shares work on it; its media report; and the
// refusals of a boot region the run cannot trust, before anything past it is read.
#pragma once

#include "tessel/volume/exfat_boot.h"
#include "tessel/volume/media.h"

namespace tessel {

struct TesselRun;

// The layout the shared code works from: the sector and cluster sizes, the FAT in use, the heap
// as the data area, the root's first cluster; dir_start past the FATs, where the region ends
// that an undo file names the volume by (the boot regions and the FATs). A size whose power of
// two the format does not allow is 0.
DiskLayout exfat_disk_layout(const ExfatLayout& exfat);

// With the boot sector in dir_buffer: run.exfat and run.layout taken from it, run.format set to
// exFAT's, and the media report written.
void describe_exfat_media(TesselRun& run);

// Refuses (its message, status 1) a boot sector check_exfat_layout finds a fault in, a volume
// of 2^32 sectors or more (sector numbers travel as 32 bits), a main boot region whose checksum
// does not match, and a volume marked dirty or with a media failure. Reads the main boot region;
// the backup region is neither read nor needed, as the run writes neither.
void check_exfat_volume(TesselRun& run);

}  // namespace tessel

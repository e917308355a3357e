// The disk calls under the sector transfers: the one small file that in-process tests replace
// with a stand-in of their own (an in-memory volume), so that everything above it runs as in
// the program. The reads and writes are called only by try_transfer (sector_io.h), the flush by
// the ends of a directory write; the FAT read and the tree check ask count_volume_sectors.
#pragma once

#include "tessel/run_state.h"

#include <cstdint>

namespace tessel {

// Moves request.sector_count sectors at request.first_sector of request.drive into or out of
// request.buffer; sets request.error_word and request.status_flags; reports nothing.
void read_sectors(TesselRun& run);
void write_sectors(TesselRun& run);

// Everything written so far made to reach the image or device: false when it could not.
bool flush_sectors(TesselRun& run);

// The sectors the volume really has, whatever its boot sector says: the size of the image or
// device. 0 when it cannot be told.
std::uint32_t count_volume_sectors(TesselRun& run);

}  // namespace tessel

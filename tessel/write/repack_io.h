// The transfers that move a directory image between disk and dir_buffer.
#pragma once

#include "tessel/directory/scan.h"
#include "tessel/run_state.h"

namespace tessel {

// The root in one transfer, a subdirectory cluster by cluster in chain order; with
// changed_sectors_only, a write sends only the sectors that differ from dir_on_disk, each run of
// them in one transfer, in the same order. A directory is written with the ending signals held;
// dir_on_disk then holds what was written. A failed read ends the run through
// report_disk_error. A write that fails or comes up short ends it once the sectors of the
// directory already written are written back as dir_on_disk holds them, the last first, and
// flushed; the message says whether that left the disk consistent. With changed sectors only,
// the bytes before changed_from are known to be the same as dir_on_disk's and are not compared.
void write_directory(TesselRun& run, const DirectoryPlace& place, std::size_t changed_from = 0);
void read_directory(TesselRun& run, const DirectoryPlace& place);

// dir_buffer, just read, taken as what the disk holds of the directory: read_directory does it,
// and a directory read another way must.
void keep_directory_as_on_disk(TesselRun& run);

// With changed sectors only, dir_on_disk may hold just the image's last bytes, from a sector on;
// before them the disk holds what dir_buffer does, and dir_buffer must not change there.
// take_disk_part keeps the bytes from the sector holding byte `from` on, before dir_buffer
// changes there; disk_holds_directory says the disk holds dir_buffer as it is (just read or
// just written), keeping nothing.
void take_disk_part(TesselRun& run, std::size_t from);
void disk_holds_directory(TesselRun& run);

}  // namespace tessel

// The transfers that move a directory image between disk and dir_buffer.
#pragma once

#include "tessel/run_state.h"
#include "tessel/scan.h"

namespace tessel {

// The root in one transfer, a subdirectory cluster by cluster in chain order. Every transfer is
// followed by report_disk_error; a directory is written with the ending signals held.
void write_directory(TesselRun& run, const DirectoryPlace& place);
void read_directory(TesselRun& run, const DirectoryPlace& place);

}  // namespace tessel

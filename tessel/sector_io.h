// Absolute sector transfers through run.request. The program links the real transfers
// (sector_io.cpp, on the drive table of dos/); tests link a recording stand-in instead.
#pragma once

#include "tessel/run_state.h"

namespace tessel {

// Moves request.sector_count sectors at request.first_sector of request.drive into or out of
// request.buffer; sets request.error_word and request.status_flags; reports nothing.
void read_sectors(TesselRun& run);
void write_sectors(TesselRun& run);

// After a transfer: returns quietly when it succeeded, else prints the disk error messages and
// ends the run with status 1.
void report_disk_error(TesselRun& run);

}  // namespace tessel

// Absolute sector transfers through run.request. The program links the real transfers
// (sector_io.cpp, on the drive table of dos/); tests link a recording stand-in instead.
#pragma once

#include "tessel/run_state.h"

#include <cstdint>
#include <span>

namespace tessel {

// Moves request.sector_count sectors at request.first_sector of request.drive into or out of
// request.buffer; sets request.error_word and request.status_flags; reports nothing.
void read_sectors(TesselRun& run);
void write_sectors(TesselRun& run);

// The sectors the volume really has, whatever its boot sector says: the size of the image or
// device. 0 when it cannot be told.
std::uint32_t count_volume_sectors(TesselRun& run);

// After a transfer: returns quietly when it succeeded, else prints the disk error messages and
// ends the run with status 1.
void report_disk_error(TesselRun& run);

enum class Direction { read, write };

// The calling protocol every transfer follows: the request set, the transfer made and its
// outcome reported, a failure ending the run. While a rehearsal is on, it serves the transfer
// and nothing is written.
void transfer_sectors(TesselRun& run, Direction direction, std::span<std::uint8_t> buffer,
                      std::uint16_t first_sector, std::uint16_t sector_count);

}  // namespace tessel

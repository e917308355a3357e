// The repack of the root directory and, depth-first, of every subdirectory below it.
#pragma once

#include "tessel/directory/scan.h"
#include "tessel/run_state.h"

#include <cstddef>
#include <cstdint>

namespace tessel {

// Compacts the directory image in dir_buffer, handing each subdirectory entry to the
// subdirectory pass with the image written before and read again after (kept in memory
// meanwhile with --any-fat). Returns the byte of the image its last write compares from: the
// bytes before it are as the disk holds them.
std::size_t scan_directory(TesselRun& run, const DirectoryPlace& place);

// With the root image in dir_buffer and the check of the tree's plan in run.plan: compacts the
// root, repacks every subdirectory the plan reaches and writes the root back. Each subdirectory
// read is refused, nothing more written, unless it is as the check read it.
void repack_root(TesselRun& run);

// Repacks the next subdirectory of the plan and everything below it. name is the 11 stored
// characters of its entry and a terminating zero.
void repack_subdirectory(TesselRun& run, const char* name, std::int16_t indent);

}  // namespace tessel

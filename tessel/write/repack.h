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

// With the root image in dir_buffer: compacts the root, repacks every subdirectory reached and
// writes the root back. With run.plan, each subdirectory read is refused, nothing more written,
// unless it is as the check of the tree read it.
void repack_root(TesselRun& run);

// Repacks the subdirectory starting at first_cluster and everything below it. name is the
// 11 stored characters of its entry and a terminating zero; path lists the directories above
// it on the walk (null below the root).
void repack_subdirectory(TesselRun& run, const char* name, std::uint32_t first_cluster,
                         std::int16_t indent, const WalkStep* path = nullptr);

}  // namespace tessel

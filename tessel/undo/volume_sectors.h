// The volume's sectors as making and replaying an undo file read them: apart from the run's
// buffers, and the checksum of the first ones, which tells the volume recorded from another.
#pragma once

#include "tessel/run_state.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel {

// Sectors first up to count, not included, read into a buffer of their own; the request is kept.
std::vector<std::uint8_t> read_region(TesselRun& run, std::uint32_t first, std::uint32_t count,
                                      std::size_t sector_size);

// The checksum of sectors 0 up to `sectors`, read a part at a time: the FATs of a large volume
// need not be in memory twice.
std::uint32_t identity_checksum(TesselRun& run, std::uint32_t sectors, std::size_t sector_size);

}  // namespace tessel

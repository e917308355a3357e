// The undo file's reads of the volume, each through transfer_sectors as every read of a run.
#include "tessel/undo/volume_sectors.h"

#include "tessel/undo/checksum.h"
#include "tessel/write/sector_io.h"

#include <algorithm>

namespace tessel {

// Reads sectors into a fresh buffer and chains such reads into one running checksum, holding at
// most 128 sectors at a time.
std::vector<std::uint8_t> read_region(TesselRun& run, std::uint32_t first, std::uint32_t count,
                                      std::size_t sector_size)
{
    SectorRequest kept = run.request;
    std::vector<std::uint8_t> bytes(std::size_t{count} * sector_size);
    // A count of 0 gives an empty buffer and leaves the disk alone.
    if (count > 0)
        transfer_sectors(run, Direction::read, bytes, first, count);
    run.request = kept;
    return bytes;
}

std::uint32_t identity_checksum(TesselRun& run, std::uint32_t sectors, std::size_t sector_size)
{
    constexpr std::uint32_t sectors_a_read = 128;
    std::uint32_t crc = crc32({});
    // For 300 sectors the reads are 128, 128 and 44; each continues from the checksum so far, so
    // their order matters.
    for (std::uint32_t first = 0; first < sectors; first += sectors_a_read)
        crc = crc32(read_region(run, first, std::min(sectors_a_read, sectors - first), sector_size), crc);
    return crc;
}

}  // namespace tessel

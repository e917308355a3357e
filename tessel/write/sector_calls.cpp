// The real disk calls: run.request carried out on the drive table of dos/.
#include "tessel/write/sector_calls.h"

#include "dos/disk.h"

#include <algorithm>
#include <cstdint>

namespace tessel {
namespace {

// Success or failure lives only in the carry: error_word is overwritten either way, so callers
// test carry_set first.
void store_outcome(SectorRequest& request, dos::DiskOutcome outcome)
{
    request.error_word = outcome.error_word;
    set_carry(request, outcome.failed);
    // After a failed directory write, put_directory_back restores this many sectors of the failed
    // transfer, so the count matters most when the call fails.
    request.sectors_reached = outcome.sectors_reached;
}

}  // namespace

void read_sectors(TesselRun& run)
{
    SectorRequest& request = run.request;
    store_outcome(request, dos::absolute_read(request.drive, request.first_sector,
                                              request.sector_count, request.buffer));
}

void write_sectors(TesselRun& run)
{
    SectorRequest& request = run.request;
    store_outcome(request, dos::absolute_write(request.drive, request.first_sector,
                                               request.sector_count, request.buffer));
}

bool flush_sectors(TesselRun&)
{
    return dos::reset_disks();
}

std::uint32_t count_volume_sectors(TesselRun& run)
{
    std::uint64_t bytes = dos::volume_size(run.request.drive);
    // Keeps the division below from dividing by zero.
    if (run.layout.bytes_per_sector == 0)
        return 0;
    // A trailing partial sector is dropped: 1300 bytes at 512 give 2. Clamping before the cast
    // keeps a huge quotient from wrapping to a small count.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes / run.layout.bytes_per_sector, UINT32_MAX));
}

}  // namespace tessel

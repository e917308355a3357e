// Every transfer goes through here, so that a rehearsal can stand in for the disk's writes.
#include "tessel/transfer.h"

#include "tessel/rehearsal.h"
#include "tessel/sector_io.h"

namespace tessel {

void transfer_sectors(TesselRun& run, TransferDirection direction, std::span<std::uint8_t> buffer,
                      std::uint16_t first_sector, std::uint16_t sector_count)
{
    run.request.buffer = buffer;
    run.request.first_sector = first_sector;
    run.request.sector_count = sector_count;
    if (run.rehearsal != nullptr)
        rehearse_transfer(run, direction);
    else if (direction == TransferDirection::read)
        read_sectors(run);
    else
        write_sectors(run);
    report_disk_error(run);
}

}  // namespace tessel

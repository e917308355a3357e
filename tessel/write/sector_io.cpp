// The transfer protocol and the one report every transfer ends with: quiet on success, else the
// fixed messages for the DOS error code and the end of the run.
#include "tessel/write/sector_io.h"

#include "tessel/run_state.h"
#include "tessel/texts.h"
#include "tessel/write/sector_calls.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"

#include <cstdint>

namespace tessel {
namespace {

// DOS critical-error codes that have a message of their own.
constexpr unsigned write_protected = 0;
constexpr unsigned unknown_unit = 1;
constexpr unsigned drive_not_ready = 2;

}  // namespace

void print_disk_error(const SectorRequest& request)
{
    dos::console_write(disk_error_heading);
    unsigned code = request.error_word & 0xFFu;
    switch (code) {
    case write_protected:
        dos::console_write(write_protected_text);
        return;
    case unknown_unit:
        dos::console_write(unknown_unit_text);
        return;
    case drive_not_ready:
        dos::console_write(drive_not_ready_text);
        return;
    default:
        dos::console_printf(other_error_format, static_cast<int>(code));
        return;
    }
}

void report_disk_error(TesselRun& run)
{
    if (!carry_set(run.request))
        return;
    print_disk_error(run.request);
    dos::exit_program(1);
}

void end_with_disk_error(TesselRun& run, std::uint8_t code)
{
    run.request.error_word = code;
    set_carry(run.request, true);
    report_disk_error(run);
    dos::exit_program(1);
}

bool try_transfer(TesselRun& run, Direction direction, std::span<std::uint8_t> buffer,
                  std::uint32_t first_sector, std::uint32_t sector_count)
{
    run.request.buffer = buffer;
    run.request.first_sector = first_sector;
    run.request.sector_count = sector_count;
    run.request.sectors_reached = 0;
    if (direction == Direction::read)
        read_sectors(run);
    else
        write_sectors(run);
    return !carry_set(run.request);
}

void transfer_sectors(TesselRun& run, Direction direction, std::span<std::uint8_t> buffer,
                      std::uint32_t first_sector, std::uint32_t sector_count)
{
    try_transfer(run, direction, buffer, first_sector, sector_count);
    report_disk_error(run);
}

}  // namespace tessel

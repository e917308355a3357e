// The transfer protocol and the one report every transfer ends with: quiet on success, else the
// fixed messages for the DOS error code and the end of the run.
#include "tessel/sector_io.h"

#include "tessel/rehearsal.h"
#include "tessel/run_state.h"
#include "tessel/sector_calls.h"
#include "tessel/texts.h"

#include "dos/console.h"
#include "dos/program.h"

#include <cstdint>

namespace tessel {
namespace {

constexpr std::uint16_t carry_flag = 0x0001;

// DOS critical-error codes that have a message of their own.
constexpr unsigned write_protected = 0;
constexpr unsigned unknown_unit = 1;
constexpr unsigned drive_not_ready = 2;

}  // namespace

void report_disk_error(TesselRun& run)
{
    run.request.status_flags &= carry_flag;
    if (run.request.status_flags == 0)
        return;
    dos::console_write(disk_error_heading);
    unsigned code = run.request.error_word & 0xFFu;
    switch (code) {
    case write_protected:
        dos::exit_with_message(write_protected_text, 1);
    case unknown_unit:
        dos::exit_with_message(unknown_unit_text, 1);
    case drive_not_ready:
        dos::exit_with_message(drive_not_ready_text, 1);
    default:
        dos::console_printf(other_error_format, static_cast<int>(code));
        dos::exit_program(1);
    }
}

void end_with_disk_error(TesselRun& run, std::uint8_t code)
{
    run.request.error_word = code;
    run.request.status_flags = carry_flag;
    report_disk_error(run);
    dos::exit_program(1);
}

void transfer_sectors(TesselRun& run, Direction direction, std::span<std::uint8_t> buffer,
                      std::uint16_t first_sector, std::uint16_t sector_count)
{
    run.request.buffer = buffer;
    run.request.first_sector = first_sector;
    run.request.sector_count = sector_count;
    if (run.rehearsal != nullptr)
        rehearse_transfer(run, direction);
    else if (direction == Direction::read)
        read_sectors(run);
    else
        write_sectors(run);
    report_disk_error(run);
}

}  // namespace tessel

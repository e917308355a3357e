// The end of a run by a held signal, once what was written has reached the disk.
#include "tessel/write/interruption.h"

#include "tessel/texts.h"
#include "tessel/write/sector_calls.h"
#include "tessel/write/sector_io.h"

#include "dos/console.h"
#include "dos/disk.h"
#include "dos/program.h"
#include "dos/signal_hold.h"

namespace tessel {
namespace {

constexpr int signal_status_base = 128;

}  // namespace

// A failed screen write waits for the same place as a signal: the directory's writes done.
void end_if_signalled(TesselRun& run)
{
    int signal_number = dos::take_held_signal();
    if (signal_number != 0) {
        if (!flush_sectors(run))
            end_with_disk_error(run, dos::disk_write_fault);
        dos::restore_terminal();
        dos::exit_with_message(interrupted, signal_status_base + signal_number);
    }
    if (dos::output_failed())
        dos::exit_program(1);
}

void before_directory_write(TesselRun& run)
{
    end_if_signalled(run);
    dos::hold_signals();
}

void after_directory_write(TesselRun& run)
{
    end_if_signalled(run);
}

}  // namespace tessel

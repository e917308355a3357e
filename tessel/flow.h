// One run of tessel from the title screen to the end, and what every end must do.
#pragma once

#include "tessel/run_state.h"

#include <span>
#include <string_view>

namespace tessel {

// The program flow: title, drive choice, boot sector, media report, checks, FAT and root
// directory reads, repack. Never returns: every end throws dos::ProgramExit.
[[noreturn]] void run_tessel(TesselRun& run, std::span<const std::string_view> words);

// After the run has ended with status: flushes and closes the disks. A completed run whose
// writes could not be made to reach the disk is reported as a write fault, status 1.
int finish_run(TesselRun& run, int status);

}  // namespace tessel

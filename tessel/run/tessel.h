// One run of tessel: the title, the reads that lead to the repack, and what every end must do.
#pragma once

#include "tessel/run_state.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// The program: the run below on a run record of its own, then finish_run. Ends with
// dos::ProgramExit when the status is not 0.
void run_tessel(std::span<char* const> words);

// The run on the caller's record, top to bottom: title, drive choice, boot sector, media report,
// checks, FAT and root directory reads, the check of the tree, the undo file, the repack. Never
// returns: every end throws dos::ProgramExit.
[[noreturn]] void run_tessel(TesselRun& run, std::span<const std::string_view> words);

// After the run has ended with status: flushes and closes the disks. A run whose writes could
// not be made to reach the disk is reported as a write fault, status 1, however it ended.
int finish_run(TesselRun& run, int status);

// The run's reads after the boot sector has given run.layout, which the check of the tree and the
// repack start from: the FAT the run follows chains in, whole, into fat_buffer; the root
// directory into dir_buffer, which the repack takes it from (the root region, or the root's
// chain of clusters). A read that fails ends the run as a disk error does. On exFAT they are
// exfat_tables.h's, which also read and check the root's allocation bitmap and up-case table.
void read_fat(TesselRun& run);
void read_root(TesselRun& run);

// Clears the screen, shows the title, the contact lines and the revision, pauses about a
// second when someone is looking (standard output is a terminal), and clears the screen again.
void show_banner();

}  // namespace tessel

// One run of tessel: the title, the choice of the volume, the reads that lead to the repack,
// and what every end must do.
#pragma once

#include "tessel/run_state.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// Clears the screen, shows the title, the contact lines and the revision, pauses about a
// second when someone is looking (standard output is a terminal), and clears the screen again.
void show_banner();

// DOS 19h then 0Eh with the current drive: the number of drive letters, low 7 bits.
std::uint16_t count_drives();

// The usage message and the end of the run, status 1.
[[noreturn]] void refuse_command_line();

// The drive named by the word's first character; ends the run with the usage message and
// status 1 when it is not one of the drive_count letters from A.
void choose_drive_from_word(TesselRun& run, std::string_view word, std::uint16_t drive_count);

// The volume word of the command line: a drive word chooses the drive as above; any other word
// is the path of an image file or block device, opened now as drive A: and refused (message
// naming it, status 1) when it cannot be used.
void choose_volume(TesselRun& run, std::string_view word, std::uint16_t drive_count);

// The image file or device at path, from byte offset on, opened now as drive A:, or refused.
void use_volume_path(TesselRun& run, const std::string& path, std::uint64_t offset);

// Offers the letters A up to the drive_count-th and reads one key; ends the run with status 0
// when the key (or the end of input) is not one of them.
void prompt_for_drive(TesselRun& run, std::uint16_t drive_count);

}  // namespace tessel

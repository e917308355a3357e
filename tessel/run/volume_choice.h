// The volume a run works on: a drive letter from the command line or the prompt, or an image
// file or block device named by its path. The run and the undo replay both choose through here.
#pragma once

#include "tessel/run_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessel {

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

// The choice of the drive to repack: from the first command-line word, or from a one-key prompt.
#pragma once

#include "tessel/run_state.h"

#include <cstdint>
#include <string_view>

namespace tessel {

// DOS 19h then 0Eh with the current drive: the number of drive letters, low 7 bits.
std::uint16_t count_drives();

// The drive named by the word's first character; ends the run with the usage message and
// status 1 when it is not one of the drive_count letters from A.
void choose_drive_from_word(TesselRun& run, std::string_view word, std::uint16_t drive_count);

// Offers the letters A up to the drive_count-th and reads one key; ends the run with status 0
// when the key (or the end of input) is not one of them.
void prompt_for_drive(TesselRun& run, std::uint16_t drive_count);

}  // namespace tessel

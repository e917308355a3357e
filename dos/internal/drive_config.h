// The drive table's configuration text, as the mtools configuration files write it.
#pragma once

#include "dos/drives.h"

#include <string_view>

namespace dos {

// Applies one configuration file's text over the table: a letter it defines replaces the
// definition of an earlier file. A letter whose description cannot be parsed is left broken
// ("not there"), and an option with no value on its line is also kept as the table's fault (its
// line and option; the caller names the file) unless an earlier one is. source numbers the file
// in reading order. Pure: no files are touched.
void parse_drive_config(DriveTable& table, std::string_view text, int source);

}  // namespace dos

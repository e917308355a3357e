// What `tessel --help` and `tessel --version` print.
#pragma once

namespace tessel {

void show_help();
void show_version();

}  // namespace tessel

// The title screen shown at the start of every run.
#pragma once

namespace tessel {

// Clears the screen, shows the title, the contact lines and the revision, pauses about a
// second when someone is looking (standard output is a terminal), and clears the screen again.
void show_banner();

}  // namespace tessel

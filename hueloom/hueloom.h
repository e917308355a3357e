// hueloom's run: the banner, the command line and its options, and the line loop.
#pragma once

#include "hueloom/run_state.h"
#include "hueloom/listed_file.h"

#include <span>

namespace hueloom {

// Renders the open file to the end of its text, or to a failed read (listed_failed), on the
// run's scan path.
void list_file(HueloomRun& run, ListedFile& file);

// Runs the program with the words after its name and returns when the listing is done; a
// refusal or a failed printer ends the run with its message through dos::exit_with_message.
void run_hueloom(std::span<char* const> words);

}  // namespace hueloom

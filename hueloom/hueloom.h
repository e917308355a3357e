// hueloom's run: the banner, the command line and its options, and the line loop.
#pragma once

#include "hueloom/run_state.h"
#include "hueloom/text_input.h"

#include <span>

namespace hueloom {

// Renders the open file to the end of its text, on the run's scan path, and closes it.
void list_file(HueloomRun& run, InputStream& input);

// Runs the program with the words after its name and returns when the listing is done; a
// refusal or a failed printer ends the run with its message through dos::exit_with_message.
void run_hueloom(std::span<char* const> words);

}  // namespace hueloom

// hueloom's run: the banner, the command line and its options, and the line loop.
#pragma once

#include "hueloom/run_state.h"
#include "hueloom/text_input.h"

#include <span>

namespace hueloom {

// Renders the open file to the end of its text, on the state's scan path, and closes it.
void list_file(RunState& state, InputStream& input);

// Runs the program with the arguments after its name. Ends by dos::exit_program with the status.
[[noreturn]] void run_hueloom(std::span<char* const> args);

}  // namespace hueloom

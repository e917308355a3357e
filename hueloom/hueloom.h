// hueloom's run: the banner, the command line and its options, and the line loop.
#pragma once

#include <span>

namespace hueloom {

// Runs the program with the arguments after its name. Ends by dos::exit_program with the status.
[[noreturn]] void run_hueloom(std::span<char* const> args);

}  // namespace hueloom

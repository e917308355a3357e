// One run of the math function table: the prompt, the read, the argument line and the rows.
#pragma once

#include <span>

namespace mathtab {

// The whole run. The command line is ignored. Returns after the last row; a refused argument or
// input that gives no number ends the run through dos::exit_with_message.
void run_mathtab(std::span<char* const> words);

}  // namespace mathtab

// One run of the printer set-up: the menu, the choice line, and the codes sent to the printer.
#pragma once

#include <span>

namespace prnsetup {

// The whole run. The command line is ignored. Returns after a run that closed the printer;
// ends through dos::exit_program with status 255 when the printer fails.
void run_prnsetup(std::span<char* const> words);

}  // namespace prnsetup

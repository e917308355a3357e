// One run of the printer set-up: the menu, the choice line, and the codes sent to the printer.
#pragma once

#include "dos/printer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace prnsetup {

// The choice buffer holds this many bytes with its terminator.
constexpr std::size_t choice_buffer_size = 15;

// Reads at most choice_buffer_size - 1 characters of the choice line, its "\n" included when it
// fits. Empty when the input ended at once.
std::string read_choice();

// Echoes each character of the choice on its own line of standard error and sends the codes of
// the recognised letters, one byte at a time. A printer write that fails ends the run.
void send_choice(dos::Printer& printer, std::string_view choice);

// Writes the abort message with the reason to standard error and ends the run with status 255.
[[noreturn]] void abort_run(std::string_view reason);

// The whole run; ends through dos::exit_program.
[[noreturn]] void run_setup();

}  // namespace prnsetup

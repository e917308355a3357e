// hueloom's two output streams, the screen and the printer copy, and the ends of a run.
#pragma once

#include "hueloom/run_state.h"

#include <string_view>

namespace hueloom {

// Screen output in text mode, gathered in the state's buffer.
void screen_write(RunState& state, std::string_view text);
void screen_putc(RunState& state, char c);
// Hands the gathered screen output to the console.
void screen_flush(RunState& state);

// The printer stream in text mode: LF goes out as CR LF, all else unchanged. Only called while
// the printer copy is on.
void printer_putc(RunState& state, char c);
void printer_puts(RunState& state, std::string_view text);
// Hands the gathered printer output to the port; a port that fails ends the run.
void printer_flush(RunState& state);

// Ends the run with the status: the screen output is flushed and the printer flushed and
// closed. A printer that fails there turns the status into 1, with its message.
[[noreturn]] void end_run(RunState& state, int status);

// Writes one of the fixed messages to the screen and ends the run with status 1.
[[noreturn]] void fail(RunState& state, std::string_view message);

}  // namespace hueloom

// The start and the end of a program. A program reads its words through program_words, runs,
// and ends by throwing ProgramExit to its main, which hands the status to end_program; an
// in-process test catches ProgramExit instead and looks at the status and the output.
#pragma once

#include <span>
#include <string_view>

namespace dos {

struct ProgramExit {
    int status;
};

// Ends the run with the status: throws ProgramExit to main (or to the test that runs it).
[[noreturn]] void exit_program(int status);

// Writes the text to the console in text mode, after everything already written to it, and
// ends the run with the status.
[[noreturn]] void exit_with_message(std::string_view text, int status);

// The same for a message on standard error, in text mode, unbuffered.
[[noreturn]] void exit_with_error_message(std::string_view text, int status);

// The start of every program, before it opens anything: each of standard input, output and
// error that is closed keeps its number on /dev/null, so that nothing opened later becomes that
// stream, and stays a failed stream for the program. The program's name is the one its messages
// begin with. Returns the command line without the program's own name.
std::span<char* const> program_words(std::string_view program, int argc, char** argv);

// Puts the terminal back as it was found now, before the program's last words rather than after
// them: key mode is taken back, unread bytes of a key sequence are dropped so they do not reach
// the shell, and at a terminal the screen is left with attributes reset and the cursor at the
// start of a line. Idempotent; end_program does it in any case.
void restore_terminal();

// The last step of main: flushes the console and puts the terminal back as it was found.
// Returns the status for main to return: 1 after a failed write to standard output or error,
// whose message ("tabtype: write error: No space left on device") is already on standard error.
// What the program opened itself (a printer port, a volume) it closes before it ends.
int end_program(int status);

// For main and for a run that must close what it opened when memory runs out: writes
// "<program>: out of memory" on standard error and returns the status, 1.
int report_out_of_memory();

}  // namespace dos

// The console's output where it reaches a terminal (standard output or standard error): the
// ANSI.SYS stand-in, the PC's text (control glyphs, code page 437) by the terminal's locale, line
// ends fitted to the terminal's own output processing, and the track of what the end of the run
// has to put right. Used by the console only; bytes for files and pipes never come here.
#pragma once

#include <string_view>

namespace dos {

// Whether fd (standard output or standard error) is a terminal; asked once.
bool screen_is_terminal(int fd);

// Writes a block of text-mode output (line ends as CR LF) to the terminal on fd. Where the
// terminal itself turns LF into CR LF, the CR before an LF is left out, so the screen receives
// one CR per line end; a CR ending the block is held until the next byte shows whether an LF
// follows it.
void screen_write(int fd, std::string_view block);

// Sends what is held back on fd, a CR and a run of PC text decided on what was seen: called
// before input is read and at the end.
void screen_release(int fd);

// The echo of a signal key (Ctrl-Z as "^Z"), written where the terminal's own echo is off.
// Safe in a signal handler.
void screen_echo_key(std::string_view echo);

// The program stops and the shell takes the screen: attributes reset and line wrap turned on if
// the output changed them (or, after a flush, ever set them), and the line is the shell's, so the end of the run adds no line end
// for it. Safe in a signal handler. Returns whether there is something to put back.
bool screen_stop();

// Back in the foreground after a stop: the attributes and the wrap setting in force then are put
// back. Safe in a signal handler.
void screen_resume();

// A signal key has flushed the output on its way to the terminal, perhaps with the sequences
// that turned attributes off or line wrap back on: the stop and the end reset whatever the
// output ever set. Safe in a signal handler.
void screen_output_cut();

// The shell starts a line of its own after the run (after a break), so none is added.
void screen_line_to_shell();

// Leaves the terminal as a shell expects it after the run: attributes reset and line wrap turned
// on if the output changed them (or, after a flush, ever set them), the cursor at the start of
// a line. Idempotent. at_signal: called from a signal handler, so only what was already sent
// counts and nothing is allocated.
void screen_leave(bool at_signal);

}  // namespace dos

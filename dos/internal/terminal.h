// The settings the layer changes on standard input, the terminal's modes and the signalling of
// arrivals, changed in one place and taken back by one idempotent function on every way out:
// exit, error, and every signal that ends the program. The terminal is touched only while the
// program is in its foreground: stopped or in the background, the program gives it back, and
// takes it again when it is brought to the foreground. What the console, the keyboard and the
// reader of standard input ask of it; the programs' own calls are in dos/keyboard.h
// (enter_listing_key_mode) and dos/program.h (restore_terminal).
#pragma once

namespace dos {

bool input_is_terminal();

// Non-canonical, no echo, for the rest of the run. A no-op when standard input is not a
// terminal; while the program is in the background, taken only once it is in the foreground.
void enter_key_mode();

// Makes sure that the end of the run, by exit or by any signal that ends the program, takes back
// what the layer has changed. Called by each part of the layer before it changes something.
void take_back_at_end();

// Whether key mode is in force now: the program is in the terminal's foreground and asked for it.
// At a terminal, keys are read only while it is.
bool key_mode_in_force();

// While on, the break character (Ctrl-C) is read as a key instead of raising SIGINT; the other
// signal keys (Ctrl-Z, Ctrl-\) keep working.
void break_is_a_key(bool on);

// A file opened for reading that is the terminal on standard input (/dev/stdin, /dev/tty) is
// read as the terminal delivers it, in lines with its echo, as cat reads it: no key is read
// from the terminal for the rest of the run, and key mode is not taken.
void file_opened_for_reading(int fd);

// Around a text-mode read at the terminal: for that read, Ctrl-Z is delivered as a character
// that ends the line instead of suspending the program. line_read_begins returns whether the
// terminal delivers whole lines, so a read that ends without a line end was ended by Ctrl-D.
bool line_read_begins();
void line_read_ends();

}  // namespace dos

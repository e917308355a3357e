// The platform layer's own side of the terminal: what the console, the keyboard and the reader of
// standard input ask of it. Not for the programs.
#pragma once

namespace dos {

// Makes sure that the end of the run, by exit or by any signal that ends the program, takes back
// what the layer has changed. Called by each part of the layer before it changes something.
void take_back_at_end();

// Whether key mode is in force now: the program is in the terminal's foreground and asked for it.
// At a terminal, keys are read only while it is.
bool key_mode_in_force();

// When off, the break character (Ctrl-C) is read as a key instead of raising SIGINT.
void key_mode_signals(bool on);

// Around a text-mode read at the terminal: for that read, Ctrl-Z is delivered as a character
// that ends the line instead of suspending the program. line_read_begins returns whether the
// terminal delivers whole lines, so a read that ends without a line end was ended by Ctrl-D.
bool line_read_begins();
void line_read_ends();

}  // namespace dos

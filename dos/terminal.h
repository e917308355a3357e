// The settings a program changes on its standard input, the terminal's modes and the signalling of
// arrivals, changed in one place and taken back by one idempotent function on every way out:
// exit, error, and every signal that ends the program. The terminal is touched only while the
// program is in its foreground: stopped or in the background, the program gives it back, and
// takes it again when it is brought to the foreground.
#pragma once

namespace dos {

bool input_is_terminal();

// Non-canonical, no echo, for the rest of the run. A no-op when standard input is not a
// terminal; while the program is in the background, taken only once it is in the foreground.
void enter_key_mode();

// Key mode for a lister, which shows a file and takes keys only to pause or stop it: keys are
// read from the terminal only when the output goes to a terminal too. Otherwise the terminal is
// never touched and a poll finds no key, so the listing runs to its end.
void enter_listing_key_mode();

// Everything back as it was found, with TCSAFLUSH so unread bytes of a key sequence do not reach
// the shell; at a terminal the screen is left with attributes reset and the cursor at the start
// of a line. Idempotent.
void restore_terminal();

}  // namespace dos

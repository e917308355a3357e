// The terminal on standard input, for reading single keys: settings saved once, key mode entered
// in one place, and restored by one idempotent function on every way out (exit, error, signal).
#pragma once

namespace dos {

bool input_is_terminal();

// Non-canonical, no echo. Idempotent; a no-op when standard input is not a terminal.
void enter_key_mode();

// When off, the break character (Ctrl-C) is read as a key instead of raising SIGINT.
void key_mode_signals(bool on);

// Back to the saved settings with TCSAFLUSH, so unread bytes do not reach the shell. Idempotent.
void restore_terminal();

}  // namespace dos

// The one reader of standard input: the console's text reads and the keyboard's keys both take
// their bytes from here, so bytes read ahead for one are not lost to the other.
#pragma once

namespace dos {

inline constexpr int input_ended = -1;
inline constexpr int input_timed_out = -2;

// The next byte; input_ended at the end of the input or on an error; input_timed_out when
// timeout_ms (>= 0) passes first, while a negative timeout waits.
int input_byte(int timeout_ms);

// The next byte of a text-mode read, which at a terminal reads a line with Ctrl-Z ending it.
// A line ended by Ctrl-D (no line end at its end) is the last: input_ended follows it. A line
// ended by a key other than Enter is echoed with a line end, as Enter would be.
int input_text_byte();

// The byte input_text_byte will give next, left to be read: reads ahead as it would, so that
// what is read ahead stays here for the text reads and the keys alike.
int input_text_peek();

// Whether a byte can be read without waiting. Where the kernel signals arrivals (a terminal, a
// pipe, a socket) it costs next to nothing while none has come.
bool input_waiting();

// The signalling of arrivals taken back, and set again: called by the terminal when it gives
// the terminal back and takes it again, and at the end. Safe in a signal handler.
void input_arrivals_off();
void input_arrivals_on();

}  // namespace dos

// Single keys as the DOS keyboard services deliver them. At a terminal the keys are read in key
// mode; otherwise the bytes of standard input are the keys. A key that a terminal sends as an
// escape sequence (cursor and function keys) is one extended key: code 0, then its second code.
#pragma once

#include <csignal>

namespace dos {

inline constexpr int end_of_input = -1;

// Zero only while key_poll is sure to find no key: the kernel signals each arrival of input and
// none has come since the last poll, or the input has ended. A loop that polls after every line
// tests it first, and the check costs one load while no key comes.
extern volatile std::sig_atomic_t key_may_be_waiting;

// DOS 01h: waits for a key and echoes it. Enter (CR) is delivered as '\n' with a line feed
// echoed; an extended key is delivered as 0 with the rest of its sequence consumed.
int key_echo();

// DOS 06h with DL = FFh: the waiting key, or 0 when none is waiting (also at end of input, and
// at a terminal while key mode is not in force: in the background, or for a lister whose output
// goes elsewhere).
// While no key has come it costs next to nothing and leaves the output buffered; output is
// flushed when a key is there.
int key_poll();

// DOS 07h: waits for a key without echo; the break character is an ordinary key here.
// end_of_input when the input has ended.
int key_wait();

}  // namespace dos

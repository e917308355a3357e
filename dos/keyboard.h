// Single keys, as the DOS keyboard services deliver them. At a terminal the keys are read in key
// mode; otherwise the bytes of standard input are the keys, the same input the console's text
// reads take theirs from. A key that a terminal sends as an escape sequence (cursor and function
// keys) is one extended key: code 0, then its second code.
#pragma once

#include <csignal>

namespace dos {

inline constexpr int end_of_input = -1;

// Zero only while key_poll is sure to find no key: the kernel signals each arrival of input and
// none has come since the last poll, or the input has ended. A loop that polls after every line
// tests it first, and the check costs one load while no key comes.
extern volatile std::sig_atomic_t key_may_be_waiting;

// Waits for a key and echoes it. Enter (CR) is delivered as '\n' with a line feed echoed; an
// extended key is delivered as 0 with the rest of its sequence consumed. (DOS 01h.)
int key_echo();

// The waiting key, or 0 when none is waiting (an answer to a position request is no key) (also at end of input, and at a terminal while key
// mode is not in force: in the background, or for a lister whose output goes elsewhere).
// While no key has come it costs next to nothing and leaves the output buffered; output is
// flushed when a key is there. (DOS 06h with DL = FFh.)
int key_poll();

// Waits for a key without echo; the break character is an ordinary key here. end_of_input when
// the input has ended. (DOS 07h.)
int key_wait();

// Key mode for a lister, which shows a file and takes keys only to pause or stop it, or none
// at all: keys are read from the terminal only when the output goes to a terminal too.
// Otherwise the terminal is never touched and a poll finds no key, so the listing runs to its
// end. Called before the listing starts, so that keys typed during it are neither echoed nor
// held for a line, and the signal keys are echoed by the layer after a CAN, which ends a
// sequence of the listing that the key's flush of the output cut short. The terminal's answers
// to position requests a listed file makes are taken by the layer: never as keys, and before
// the terminal is handed back.
void enter_listing_key_mode();

}  // namespace dos

// Hooks for in-process tests of the layer and of the programs. No program includes this.
#pragma once

namespace dos {

// Console output goes to this file descriptor instead of standard output, and never through the
// terminal stand-in, so a test can capture the bytes. -1 restores standard output.
void console_redirect_for_test(int fd);

// From now on hold_signals holds nothing (and take_held_signal takes nothing), so that a harness
// running a program in process, a fuzzer with its own timer and handlers, keeps every signal its
// own. false holds them again as the program asks.
void never_hold_signals_for_test(bool never);

}  // namespace dos

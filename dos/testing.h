// Hooks for in-process tests of the layer and of the programs. No program includes this.
#pragma once

namespace dos {

// Console output goes to this file descriptor instead of standard output, and never through the
// terminal stand-in, so a test can capture the bytes. -1 restores standard output.
void console_redirect_for_test(int fd);

}  // namespace dos

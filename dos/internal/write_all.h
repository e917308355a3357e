// Writing a whole block to a descriptor: the one loop the console, the screen, the help text and
// files share. Safe in a signal handler.
#pragma once

#include <string_view>

namespace dos {

// Writes every byte, going on after a short write or an interruption, and waiting (poll) while a
// non-blocking descriptor is full. False when the descriptor takes no more (the rest is not
// written), with errno saying why.
bool write_all(int fd, std::string_view bytes);

}  // namespace dos

// Rendering one piece of the file: markup becomes a space and a colour change, on the screen
// and on the printer copy.
#pragma once

#include "hueloom/run_state.h"

#include <string_view>

namespace hueloom {

// The piece is at most 159 bytes as read from the file, normally ending with its LF; it counts
// up to its first NUL. Each piece ends with a newline on the screen and, while the printer copy
// is on and the piece is not empty, on the printer. The bytes of the piece are scanned 16 at a
// time: the 16 bytes after its end must be readable (read_piece's pieces are).
void render_line(RunState& state, std::string_view line);

}  // namespace hueloom

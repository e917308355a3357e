// Rendering one piece of the file: markup becomes a space and a colour change, on the screen
// and on the printer copy.
#pragma once

#include "hueloom/run_state.h"

#include <string_view>

namespace hueloom {

// The piece is at most 159 bytes as read from the file, normally ending with its LF; it counts
// up to its first NUL. Each piece ends with a newline on the screen and, while the printer copy
// is on and the piece is not empty, on the printer. The bytes of the piece are scanned eight at
// a time: the eight bytes after its end must be readable (read_piece's pieces are).
void render_line(HueloomRun& run, std::string_view line);

// Records, for every letter, what its markup writes in the present modes.
void make_markup_cache(HueloomRun& run);

// What the markup of a letter writes, its space included, in the present modes.
inline const MarkupRendering& markup_rendering(HueloomRun& run, char letter)
{
    MarkupCache& cache = run.markup_cache;
    if (cache.mono_mode != run.mono_mode || cache.printer_copy != run.printer_copy)
        make_markup_cache(run);
    return cache.letters[static_cast<unsigned char>(letter)];
}

// One markup: its space, then its letter's action, into the output buffers (which have room).
// Letter m changes the mode, so it always runs the setter; the next markup then records the
// letters anew.
void render_markup(HueloomRun& run, char letter);

}  // namespace hueloom

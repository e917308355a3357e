// The listing rendered a whole read at a time: the file's raw bytes become the screen and
// printer output that reading them as a text stream in pieces and rendering each piece gives.
#pragma once

#include "hueloom/run_state.h"

#include <cstddef>
#include <span>

namespace hueloom {

// The most the rendering of one raw byte can take, with a little to spare: on the screen, half
// of a markup with the longest colour change and a piece end; on the printer, the same.
inline constexpr std::size_t widest_screen_byte = 9;
inline constexpr std::size_t widest_printer_byte = 3;
// Past the bytes given the rendering may read this many more, which it ignores, and it may
// write this many past what it keeps in either buffer.
inline constexpr std::size_t read_past_text = 128;
inline constexpr std::size_t write_past_text = 64;

struct TextRendering {
    std::size_t read = 0;
    bool ended = false;  // a Ctrl-Z ended the text
};

// Ends the last piece, if the text ended inside one.
void end_text(HueloomRun& run);

#if defined(__x86_64__)
// Renders raw bytes of the file (CR LF is one line end, a Ctrl-Z ends the text) into the
// run's buffers, as far as they have room and the bytes are enough to decide, on the run's
// scan path (not the portable one, which reads pieces). at_end: no bytes follow these. The
// piece the text ends in is ended by end_text.
TextRendering render_text(HueloomRun& run, std::span<const char> bytes, bool at_end);
TextRendering render_text_sse2(HueloomRun& run, std::span<const char> bytes, bool at_end);
// The same for all the bytes, the run's output flushed as it fills: stops only where the bytes
// that follow are needed to tell (at most the last two, unless at_end) or a Ctrl-Z ends the text.
TextRendering render_in_order(HueloomRun& run, std::span<const char> bytes, bool at_end);
// Only on a processor with AVX2.
TextRendering render_text_avx2(HueloomRun& run, std::span<const char> bytes, bool at_end);
// Only on a processor with AVX-512's foundation and byte instructions, VBMI and VBMI2.
TextRendering render_text_avx512(HueloomRun& run, std::span<const char> bytes, bool at_end);
#endif

}  // namespace hueloom

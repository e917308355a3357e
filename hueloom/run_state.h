// hueloom's run state: the two mode flags, the printer port and the buffered output of both
// streams. The options set it; the colour setters and the renderer read it.
#pragma once

#include "dos/printer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hueloom {

// Output is gathered here and handed on in large blocks: the listing is written a few bytes at
// a time, and that is too slow one write at a time.
struct OutputBuffer {
    static constexpr std::size_t size = 64 * 1024;
    std::vector<char> data = std::vector<char>(size);
    std::size_t used = 0;
};

// What one markup writes, its space and its setter's output, for each letter in the modes
// the table was made for. Markup is most of the listing's work, and copying the recorded bytes
// is much faster than running a setter each time; the setters stay the one source of them.
struct MarkupRendering {
    char screen[16];
    char printer[4];
    std::uint8_t screen_size;
    std::uint8_t printer_size;
    bool recorded;  // false when the output was too long to record: the setter runs instead
};

struct MarkupCache {
    MarkupRendering letters[256];
    std::uint16_t mono_mode = 0xFFFF;  // not made yet
    std::uint16_t printer_copy = 0;
};

struct RunState {
    std::uint16_t mono_mode = 0;
    std::uint16_t printer_copy = 0;
    dos::Printer printer_stream;
    OutputBuffer screen;   // text mode: each LF is made CR LF by the console
    OutputBuffer printer;  // already translated: LF is stored as CR LF
    MarkupCache markup_cache;
};

}  // namespace hueloom

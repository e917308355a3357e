// hueloom's run state: the two mode flags, the printer port and the buffered output of both
// streams. The options set it; the colour setters and the renderer read it.
#pragma once

#include "dos/printer.h"
#include "dos/scan_path.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hueloom {

// An output buffer's bytes: each is written before it is read, so the memory is not cleared
// when it is made, and a large buffer costs only the pages its output reaches.
struct UnclearedBytes {
    std::unique_ptr<char[]> bytes;
    std::size_t length = 0;

    UnclearedBytes() = default;
    explicit UnclearedBytes(std::size_t size) : bytes(new char[size]), length(size) {}
    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    std::size_t size() const { return length; }
};

// Output is gathered here and handed on in large blocks: the listing is written a few bytes at
// a time, and that is too slow one write at a time.
struct OutputBuffer {
    UnclearedBytes data;
    std::size_t used = 0;
    std::size_t free() const { return data.size() - used; }
};

// The printer's blocks are larger: a file or device takes large writes at much less cost.
constexpr std::size_t screen_buffer_size = 64 * 1024;
constexpr std::size_t printer_buffer_size = 256 * 1024;

// What one markup writes, its space and its setter's output, for each letter in the modes
// the table was made for. Markup is most of the listing's work, and copying the recorded bytes
// is much faster than running a setter each time; the setters stay the one source of them.
// Aligned so that a letter's record is found by a shift.
struct alignas(32) MarkupRendering {
    char screen[16];
    char printer[4];
    std::uint8_t screen_size;
    std::uint8_t printer_size;
    bool recorded;  // false when the output was too long to record: the setter runs instead
};

struct MarkupCache {
    MarkupRendering letters[256] = {};
    std::uint16_t mono_mode = 0xFFFF;  // not made yet
    std::uint16_t printer_copy = 0;
};

// Where a listing rendered a whole read at a time stands in the current piece.
enum class PieceShown : std::uint8_t {
    all,           // so far
    up_to_nul,     // a NUL ended what is shown; the piece still ends with a newline
    nul_first,     // the piece began with a NUL: shown as a space and a newline already
};

struct PieceState {
    std::uint16_t length = 0;  // characters of the text stream in the piece so far
    PieceShown shown = PieceShown::all;
};

struct HueloomRun {
    // The portable path reads and renders the listing piece by piece; the vector paths render a
    // whole read at a time.
    dos::ScanPath scan_path = dos::ScanPath::portable;
    // A vector path lists a long file in parts on this many threads besides its own; none, in order.
    std::size_t part_threads = 0;
    PieceState piece;
    bool mono_mode = false;
    bool printer_copy = false;
    dos::Printer printer_stream;
    // In console form: each LF is stored as CR LF.
    OutputBuffer screen{UnclearedBytes(screen_buffer_size)};
    // Already translated: LF is stored as CR LF.
    OutputBuffer printer{UnclearedBytes(printer_buffer_size)};
    MarkupCache markup_cache;
};

// A run whose output buffers are made later, or are small: a part's, or a scratch run's. Only the
// program's own run takes the full buffers from the start.
inline HueloomRun run_without_buffers()
{
    return HueloomRun{.scan_path = dos::ScanPath::portable, .part_threads = 0, .piece = {}, .mono_mode = false,
                      .printer_copy = false, .printer_stream = {}, .screen = {}, .printer = {}, .markup_cache = {}};
}

}  // namespace hueloom

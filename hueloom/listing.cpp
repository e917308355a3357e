// The dispatch to the scan path's walk, and the end of the last piece.
#include "hueloom/listing.h"

#include "hueloom/output.h"

namespace hueloom {

#if defined(__x86_64__)
TextRendering render_text(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    switch (run.scan_path) {
    case dos::ScanPath::avx512: return render_text_avx512(run, bytes, at_end);
    case dos::ScanPath::avx2: return render_text_avx2(run, bytes, at_end);
    default: return render_text_sse2(run, bytes, at_end);
    }
}

namespace {

// Room the rendering needs at least, to take a useful part of what it is given.
constexpr std::size_t text_room = 16 * 1024;
static_assert(text_room < screen_buffer_size && text_room < printer_buffer_size);

}  // namespace

TextRendering render_in_order(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    TextRendering whole;
    while (whole.read < bytes.size()) {
        if (run.screen.free() < text_room)
            screen_flush(run);
        if (run.printer_copy && run.printer.free() < text_room)
            printer_flush(run);
        const TextRendering done = render_text(run, bytes.subspan(whole.read), at_end);
        whole.read += done.read;
        whole.ended = done.ended;
        if (done.ended || done.read == 0)
            break;
    }
    return whole;
}
#endif

void end_text(HueloomRun& run)
{
    if (run.piece.length > 0 && run.piece.shown != PieceShown::nul_first) {
        screen_write(run, "\n");
        if (run.printer_copy)
            printer_puts(run, "\n");
    }
    run.piece = PieceState{};
}

}  // namespace hueloom

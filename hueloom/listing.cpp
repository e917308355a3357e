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

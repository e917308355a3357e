// The dispatch to the scan path's walk, and the end of the last piece.
#include "hueloom/listing.h"

#include "hueloom/output.h"

namespace hueloom {

#if defined(__x86_64__)
TextRendering render_text(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    if (run.scan_path == dos::ScanPath::avx2)
        return render_text_avx2(run, bytes, at_end);
    return render_text_sse2(run, bytes, at_end);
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

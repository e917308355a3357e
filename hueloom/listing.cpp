// The choice of the scan path, and the end of the last piece.
#include "hueloom/listing.h"

#include "hueloom/output.h"

namespace hueloom {

ScanPath fastest_scan_path()
{
#if defined(__x86_64__)
    // The AVX2 walk is also built with BMI1 and BMI2, which a few processors (and virtual
    // machines) with AVX2 do not offer.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        return ScanPath::avx2;
    return ScanPath::sse2;
#else
    return ScanPath::portable;
#endif
}

#if defined(__x86_64__)
TextRendering render_text(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    if (run.scan_path == ScanPath::avx2)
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

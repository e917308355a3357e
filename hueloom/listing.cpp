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
TextRendering render_text(HueloomRun& state, std::span<const char> bytes, bool at_end)
{
    if (state.scan_path == ScanPath::avx2)
        return render_text_avx2(state, bytes, at_end);
    return render_text_sse2(state, bytes, at_end);
}
#endif

void end_text(HueloomRun& state)
{
    if (state.piece.length > 0 && state.piece.shown != PieceShown::nul_first) {
        screen_write(state, "\n");
        if (state.printer_copy)
            printer_puts(state, "\n");
    }
    state.piece = PieceState{};
}

}  // namespace hueloom

// The listing rendered sixty-four bytes at a time, with AVX-512 (its byte instructions, VBMI and
// VBMI2): a block's bytes are found in one register, and their places listed for the walk. This
// file alone is compiled for it, and it is only called on a processor that has it.
#include "hueloom/listing.h"

#if defined(__x86_64__)
#include <cstdint>

#include "hueloom/listing_blocks.h"

#include <immintrin.h>

namespace hueloom {
namespace {

struct Avx512Block {
    static constexpr std::size_t width = 64;
    using Bytes = __m512i;
    static Bytes load(const char* from) { return _mm512_loadu_si512(from); }
    static void store(char* to, Bytes b) { _mm512_storeu_si512(to, b); }
    // In two halves: a copy in one register, which crosses a cache line at nearly every place a
    // markup leaves it, made the walk slower.
    static void copy(char* to, const char* from)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)));
    }
    static std::uint64_t specials(Bytes b)
    {
        const __mmask64 marks_or_line_ends = _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('\\')) | _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8('\n'));
        // CR and soft CR differ in the top bit alone.
        const __mmask64 crs = _mm512_cmpeq_epi8_mask(_mm512_and_si512(b, _mm512_set1_epi8(0x7F)), _mm512_set1_epi8('\r'));
        const __mmask64 ends = _mm512_cmpeq_epi8_mask(b, _mm512_setzero_si512()) | _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(0x1A));
        return marks_or_line_ends | crs | ends;
    }
    // The places of the bytes specials finds, offset on, in order, into `to`, which has room for
    // 64 of them; returns their number.
    static std::size_t list(Bytes b, std::uint16_t offset, std::uint16_t* to)
    {
        const std::uint64_t found = specials(b);
        const __m512i each_place = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                                   45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29,
                                                   28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                                                   11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m512i places = _mm512_maskz_compress_epi8(found, each_place);
        // Widened to 16 bits by taking place k to byte 2k, the byte above it cleared.
        const __m512i first = _mm512_set_epi8(0, 31, 0, 30, 0, 29, 0, 28, 0, 27, 0, 26, 0, 25, 0, 24, 0, 23, 0, 22, 0, 21, 0, 20, 0,
                                              19, 0, 18, 0, 17, 0, 16, 0, 15, 0, 14, 0, 13, 0, 12, 0, 11, 0, 10, 0, 9, 0, 8,
                                              0, 7, 0, 6, 0, 5, 0, 4, 0, 3, 0, 2, 0, 1, 0, 0);
        const __m512i second = _mm512_add_epi8(first, _mm512_set1_epi8(32));
        constexpr __mmask64 low_bytes = 0x5555555555555555;
        const __m512i from = _mm512_set1_epi16(static_cast<short>(offset));
        _mm512_storeu_si512(to, _mm512_add_epi16(_mm512_maskz_permutexvar_epi8(low_bytes, first, places), from));
        _mm512_storeu_si512(to + 32, _mm512_add_epi16(_mm512_maskz_permutexvar_epi8(low_bytes, second, places), from));
        return static_cast<std::size_t>(__builtin_popcountll(found));
    }
};

}  // namespace

TextRendering render_text_avx512(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    return render_blocks<Avx512Block>(run, bytes, at_end);
}

}  // namespace hueloom
#endif

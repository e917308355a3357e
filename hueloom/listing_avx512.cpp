// The listing rendered sixty-four bytes at a time, with AVX-512 (its byte instructions): a block's
// bytes are found in one register. This file alone is compiled for it, and it is only called on
// a processor that has it.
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
};

}  // namespace

TextRendering render_text_avx512(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    return render_blocks<Avx512Block>(run, bytes, at_end);
}

}  // namespace hueloom
#endif

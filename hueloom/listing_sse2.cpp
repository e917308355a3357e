// The listing rendered thirty-two bytes at a time, in two registers of sixteen, with SSE2, which every x86-64 processor has.
#include "hueloom/listing.h"

#if defined(__x86_64__)
#include <cstdint>

#include "hueloom/listing_blocks.h"

#include <emmintrin.h>

namespace hueloom {
namespace {

struct Sse2Block {
    static constexpr std::size_t part = 16;
    static constexpr std::size_t width = 2 * part;
    static void copy(char* to, const char* from)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
    static std::uint32_t part_specials(const char* from)
    {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i marks_or_line_ends = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\n')));
        const __m128i crs = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0x8D))));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_setzero_si128()), _mm_cmpeq_epi8(b, _mm_set1_epi8(0x1A)));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(marks_or_line_ends, crs), ends)));
    }
    static std::uint32_t specials(const char* from)
    {
        return part_specials(from) | static_cast<std::uint32_t>(part_specials(from + part)) << part;
    }
};

}  // namespace

TextRendering render_text_sse2(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    return render_blocks<Sse2Block>(run, bytes, at_end);
}

}  // namespace hueloom
#endif

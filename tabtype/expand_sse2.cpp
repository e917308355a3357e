// The tab expansion thirty-two bytes at a time, in two registers of sixteen, with SSE2, which every x86-64 processor has.
#include "tabtype/expand_vector.h"

#if defined(__x86_64__)
#include <cstdint>

#include "tabtype/expand_blocks.h"

#include <emmintrin.h>

namespace tabtype {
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
        const __m128i tabs_or_line_ends = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\n')));
        const __m128i crs_or_nuls = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_setzero_si128()));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(tabs_or_line_ends, crs_or_nuls)));
    }
    static std::uint32_t specials(const char* from)
    {
        return part_specials(from) | static_cast<std::uint32_t>(part_specials(from + part)) << part;
    }
    // The same for the line feeds alone, and for the CRs and NULs.
    static std::uint32_t part_equal(const char* from, char c)
    {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(c))));
    }
    static std::uint32_t line_feeds(const char* from)
    {
        return part_equal(from, '\n') | static_cast<std::uint32_t>(part_equal(from + part, '\n')) << part;
    }
    static std::uint32_t crs_or_nuls(const char* from)
    {
        return (part_equal(from, '\r') | part_equal(from, '\0')) |
               static_cast<std::uint32_t>(part_equal(from + part, '\r') | part_equal(from + part, '\0')) << part;
    }
};

}  // namespace

Expansion expand_sse2(LineState& state, std::span<const char> bytes, std::span<char> out,
                      const volatile std::sig_atomic_t& stop_after_line)
{
    return expand_blocks<Sse2Block>(state, bytes, out, stop_after_line);
}

}  // namespace tabtype
#endif

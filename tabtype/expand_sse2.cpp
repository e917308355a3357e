// The tab expansion thirty-two bytes at a time, in two registers of sixteen, with SSE2, which every x86-64 processor has.
#include "tabtype/expand_vector.h"

#if defined(__x86_64__)
#include <cstdint>

#include "tabtype/expand_blocks.h"

#include <emmintrin.h>

namespace tabtype {
namespace {

// Supplies the block operations that expand_blocks is instantiated with: a 16-byte copy, and a
// classification of 32 bytes into three bit masks. In each mask bit i stands for byte i, so the
// lowest set bit is the first match in text order. Loads and stores are unaligned, so pointers may
// fall anywhere, but kinds reads all 32 bytes and copy touches all 16, wanted or not.
struct Sse2Block {
    static constexpr std::size_t part = 16;
    static constexpr std::size_t width = 2 * part;
    static void copy(char* to, const char* from)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
    struct Kinds {
        std::uint32_t tabs_or_line_feeds;
        std::uint32_t line_feeds;
        std::uint32_t crs_or_nuls;
    };
    static void part_kinds(const char* from, std::uint32_t& tabs_or_line_feeds, std::uint32_t& line_feeds,
                           std::uint32_t& crs_or_nuls)
    {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i lf = _mm_cmpeq_epi8(b, _mm_set1_epi8('\n'));
        // A matching byte compares to 0xFF and movemask keeps its top bit. Line feeds are in this
        // mask too, so the tabs alone are this mask without line_feeds.
        tabs_or_line_feeds = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\t')), lf)));
        line_feeds = static_cast<std::uint32_t>(_mm_movemask_epi8(lf));
        crs_or_nuls = static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_setzero_si128()))));
    }
    static Kinds kinds(const char* from)
    {
        std::uint32_t t0, l0, c0, t1, l1, c1;
        part_kinds(from, t0, l0, c0);
        part_kinds(from + part, t1, l1, c1);
        // Each part fills only the low 16 bits, so the halves cannot overlap: a tab at byte 18 is
        // bit 2 of t1 and becomes bit 18.
        return {t0 | static_cast<std::uint32_t>(t1) << part, l0 | static_cast<std::uint32_t>(l1) << part, c0 | static_cast<std::uint32_t>(c1) << part};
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

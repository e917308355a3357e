// The listing rendered thirty-two bytes at a time, in two registers of sixteen, with SSE2, which every x86-64 processor has.
#include "hueloom/listing.h"

#if defined(__x86_64__)
#include <cstdint>

#include "hueloom/listing_blocks.h"

#include <emmintrin.h>

namespace hueloom {
namespace {

// Gives render_blocks its block operations: it loads, stores and copies 32 bytes as two registers,
// and specials marks the bytes that are not plain text, one bit for each.
struct Sse2Block {
    static constexpr std::size_t part = 16;
    static constexpr std::size_t width = 2 * part;
    struct Bytes {
        __m128i low, high;
    };
    // Unaligned loads, since text may start at any address, such as just after an LF. All 32 bytes
    // must be readable.
    static Bytes load(const char* from)
    {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + part))};
    }
    static void store(char* to, Bytes b)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), b.low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + part), b.high);
    }
    static void copy(char* to, const char* from) { store(to, load(from)); }
    static std::uint32_t part_specials(__m128i b)
    {
        const __m128i marks_or_line_ends = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\n')));
        const __m128i crs = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0x8D))));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_setzero_si128()), _mm_cmpeq_epi8(b, _mm_set1_epi8(0x1A)));
        // A matching byte compares to 0xFF and others to 0, so its top bit is the answer; bits 16
        // and up stay zero.
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(marks_or_line_ends, crs), ends)));
    }
    static std::uint32_t specials(Bytes b)
    {
        // Bit n stands for byte n of the block: a backslash at byte 3 of high sets bit 3, shifted
        // to bit 19.
        return part_specials(b.low) | static_cast<std::uint32_t>(part_specials(b.high)) << part;
    }
};

}  // namespace

TextRendering render_text_sse2(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    return render_blocks<Sse2Block>(run, bytes, at_end);
}

}  // namespace hueloom
#endif

// The listing rendered sixty-four bytes at a time, in two registers of thirty-two, with AVX2. This file alone is compiled for
// AVX2, and it is only called on a processor that has it.
#include "hueloom/listing.h"

#if defined(__x86_64__)
#include <cstdint>

#include "hueloom/listing_blocks.h"

#include <immintrin.h>

namespace hueloom {
namespace {

struct Avx2Block {
    static constexpr std::size_t part = 32;
    static constexpr std::size_t width = 2 * part;
    struct Bytes {
        __m256i low, high;
    };
    static Bytes load(const char* from)
    {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + part))};
    }
    static void store(char* to, Bytes b)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), b.low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + part), b.high);
    }
    static void copy(char* to, const char* from) { store(to, load(from)); }
    static std::uint32_t part_specials(__m256i b)
    {
        const __m256i marks_or_line_ends = _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\\')), _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\n')));
        const __m256i crs = _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(b, _mm256_set1_epi8(static_cast<char>(0x8D))));
        const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_setzero_si256()), _mm256_cmpeq_epi8(b, _mm256_set1_epi8(0x1A)));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(marks_or_line_ends, crs), ends)));
    }
    static std::uint64_t specials(Bytes b)
    {
        return part_specials(b.low) | static_cast<std::uint64_t>(part_specials(b.high)) << part;
    }
};

}  // namespace

TextRendering render_text_avx2(HueloomRun& run, std::span<const char> bytes, bool at_end)
{
    return render_blocks<Avx2Block>(run, bytes, at_end);
}

}  // namespace hueloom
#endif

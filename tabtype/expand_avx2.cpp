// The tab expansion sixty-four bytes at a time, in two registers of thirty-two, with AVX2. This file alone is compiled for
// AVX2, and it is only called on a processor that has it.
#include "tabtype/expand_vector.h"

#if defined(__x86_64__)
#include <cstdint>

#include "tabtype/expand_blocks.h"

#include <immintrin.h>

namespace tabtype {
namespace {

struct Avx2Block {
    static constexpr std::size_t part = 32;
    static constexpr std::size_t width = 2 * part;
    static void copy(char* to, const char* from)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
    static std::uint32_t part_specials(const char* from)
    {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i tabs_or_line_ends = _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\t')), _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\n')));
        const __m256i crs_or_nuls = _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(b, _mm256_setzero_si256()));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(tabs_or_line_ends, crs_or_nuls)));
    }
    static std::uint64_t specials(const char* from)
    {
        return part_specials(from) | static_cast<std::uint64_t>(part_specials(from + part)) << part;
    }
    // The same for the line feeds alone, and for the CRs and NULs.
    static std::uint32_t part_equal(const char* from, char c)
    {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, _mm256_set1_epi8(c))));
    }
    static std::uint64_t line_feeds(const char* from)
    {
        return part_equal(from, '\n') | static_cast<std::uint64_t>(part_equal(from + part, '\n')) << part;
    }
    static std::uint64_t crs_or_nuls(const char* from)
    {
        return (part_equal(from, '\r') | part_equal(from, '\0')) |
               static_cast<std::uint64_t>(part_equal(from + part, '\r') | part_equal(from + part, '\0')) << part;
    }
};

}  // namespace

Expansion expand_avx2(LineState& state, std::span<const char> bytes, std::span<char> out,
                      const volatile std::sig_atomic_t& stop_after_line)
{
    return expand_blocks<Avx2Block>(state, bytes, out, stop_after_line);
}

}  // namespace tabtype
#endif

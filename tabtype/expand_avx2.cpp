// The tab expansion sixty-four bytes at a time, in two registers of thirty-two, with AVX2. This file alone is compiled for
// AVX2, and it is only called on a processor that has it.
#include "tabtype/expand_vector.h"

#if defined(__x86_64__)
#include <cstdint>

#include "tabtype/expand_blocks.h"

#include <immintrin.h>

namespace tabtype {
namespace {

// Supplies the AVX2 block operations that expand_blocks is built on, and the entry point that
// expand_text calls. A block is two 32-byte registers: copy moves one of them at any alignment,
// and kinds reads both and returns 64-bit masks in which bit i stands for byte i. The walk uses
// those masks to find the bytes that need more than a copy.
struct Avx2Block {
    static constexpr std::size_t part = 32;
    static constexpr std::size_t width = 2 * part;
    static void copy(char* to, const char* from)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
    struct Kinds {
        std::uint64_t tabs_or_line_feeds;
        std::uint64_t line_feeds;
        std::uint64_t crs_or_nuls;
    };
    static void part_kinds(const char* from, std::uint32_t& tabs_or_line_feeds, std::uint32_t& line_feeds,
                           std::uint32_t& crs_or_nuls)
    {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i lf = _mm256_cmpeq_epi8(b, _mm256_set1_epi8('\n'));
        // A comparison fills each matching byte with ones, and movemask gathers the top bit of
        // each into an int. The cast to unsigned keeps a match in byte 31 from spreading into the
        // upper half when the mask is widened.
        tabs_or_line_feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\t')), lf)));
        line_feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(lf));
        crs_or_nuls = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(b, _mm256_setzero_si256()))));
    }
    static Kinds kinds(const char* from)
    {
        std::uint32_t t0, l0, c0, t1, l1, c1;
        part_kinds(from, t0, l0, c0);
        part_kinds(from + part, t1, l1, c1);
        // A tab at byte 35 is bit 3 of t1 and lands on bit 35.
        return {t0 | static_cast<std::uint64_t>(t1) << part, l0 | static_cast<std::uint64_t>(l1) << part, c0 | static_cast<std::uint64_t>(c1) << part};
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

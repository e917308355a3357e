// Tab expansion and the tab width argument.
#include "tabtype/expand.h"

#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tabtype {
namespace {

constexpr char tab = '\t';
constexpr char carriage_return = '\r';
constexpr char nul = '\0';

// A tab's spaces are written as one block of the widest width, of which the needed part counts.
constexpr std::size_t space_block = 32;
static_assert(space_block >= max_tab_width);
constexpr char space_run[space_block + 1] = "                                ";

// Where the expansion of a piece stands: the bytes still to walk and the place of the next
// written byte. Every byte written counts one column and nothing else does, so a column is a
// place in the output, offset by where the line stood when the piece began.
struct Walk {
    const char* p;
    const char* end;
    char* first;
    char* o;
    std::uint32_t base_column;  // the line's column at first, modulo the tab width
    std::uint32_t width;
};

std::uint32_t spaces_to_next_stop(const Walk& walk)
{
    auto column = walk.base_column + static_cast<std::uint32_t>(walk.o - walk.first);
    return walk.width - column % walk.width;
}

// NUL, tab and CR are the bytes not written as they are. Returns false at a NUL.
bool walk_special(Walk& walk)
{
    char c = *walk.p++;
    if (c == tab) {
        std::uint32_t spaces = spaces_to_next_stop(walk);
        std::memcpy(walk.o, space_run, space_block);
        walk.o += spaces;
    }
    // A carriage return writes nothing and leaves the column as it is.
    return c != nul;
}

#if defined(__SSE2__)
// Sixteen bytes at a time, copied whole; the first tab, CR or NUL among them decides how far
// they count. A tab, the common case, is taken without a branch on the data, since tabs fall
// at random places. Reads up to 15 bytes past the piece and ignores them.
bool walk_blocks(Walk& walk)
{
    constexpr std::ptrdiff_t block_size = 16;
    static_assert(read_past_piece >= block_size - 1);
    constexpr unsigned block_end = 1u << block_size;
    const __m128i tabs = _mm_set1_epi8(tab);
    const __m128i carriage_returns = _mm_set1_epi8(carriage_return);
    const __m128i nuls = _mm_setzero_si128();
    while (walk.p < walk.end) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(walk.p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(walk.o), block);
        auto tab_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, tabs)));
        auto other_bits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(block, carriage_returns), _mm_cmpeq_epi8(block, nuls))));
        std::ptrdiff_t left = walk.end - walk.p;
        unsigned piece_end = left < block_size ? 1u << left : 0;
        unsigned k = static_cast<unsigned>(__builtin_ctz(tab_bits | other_bits | piece_end | block_end));
        walk.p += k;
        walk.o += k;
        if (((other_bits | piece_end) >> k) & 1u) {
            if (walk.p == walk.end)
                return true;
            if (!walk_special(walk))
                return false;
            continue;
        }
        // Here the stop is a tab or the end of the block (is_tab 0).
        unsigned is_tab = (tab_bits >> k) & 1u;
        std::uint32_t spaces = spaces_to_next_stop(walk);
        std::memcpy(walk.o, space_run, space_block);
        walk.o += spaces & (0u - is_tab);
        walk.p += is_tab;
    }
    return true;
}
#else
bool walk_blocks(Walk& walk)
{
    while (walk.p < walk.end) {
        char c = *walk.p;
        if (c == tab || c == carriage_return || c == nul) {
            if (!walk_special(walk))
                return false;
        } else {
            *walk.o++ = c;
            ++walk.p;
        }
    }
    return true;
}
#endif

}  // namespace

std::int16_t tab_width_from_argument(const char* argument)
{
    const char* p = argument;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (negative)
        ++p;
    // Digits past the largest width only keep the value out of range; no wrap-around.
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= max_tab_width)
            value = value * 10 + (*p - '0');
    }
    if (negative || value < 1 || value > max_tab_width)
        return default_tab_width;
    return static_cast<std::int16_t>(value);
}

void start_line(LineState& state)
{
    state.column = 0;
    state.output_ended = false;
}

std::size_t expansion_room(std::size_t piece_size)
{
    return piece_size * max_tab_width + space_block;
}

std::size_t expand_piece(LineState& state, std::span<const char> bytes, std::span<char> out)
{
    assert(out.size() >= expansion_room(bytes.size()));
    if (state.output_ended)
        return 0;
    const auto width = static_cast<std::uint32_t>(state.tab_width);
    Walk walk{bytes.data(), bytes.data() + bytes.size(), out.data(), out.data(),
              static_cast<std::uint32_t>(state.column % width), width};
    if (!walk_blocks(walk))
        state.output_ended = true;
    auto written = static_cast<std::size_t>(walk.o - walk.first);
    state.column += written;
    return written;
}

}  // namespace tabtype

// Tab expansion and the tab width argument.
#include "tabtype/expand.h"

#include <array>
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

// Where the expansion of a piece stands: the bytes still to walk, the place of the next
// written byte, and the column's place between two tab stops.
struct Walk {
    const char* p;
    const char* end;
    char* o;
    std::uint32_t width;
    std::uint32_t phase;  // column mod width
};

// phase_after[width][n] is n mod width, for n below the largest phase plus a block, so the
// phase moves on without a division.
constexpr std::size_t phase_limit = max_tab_width + 32;
using PhaseTable = std::array<std::array<std::uint8_t, phase_limit>, max_tab_width + 1>;
constexpr PhaseTable phase_after = [] {
    PhaseTable table{};
    for (std::size_t width = 1; width <= max_tab_width; ++width)
        for (std::size_t n = 0; n < phase_limit; ++n)
            table[width][n] = static_cast<std::uint8_t>(n % width);
    return table;
}();

void write_tab(Walk& walk)
{
    std::memcpy(walk.o, space_run, space_block);
    walk.o += walk.width - walk.phase;
    walk.phase = 0;
}

#if defined(__SSE2__)
// Sixteen bytes at a time: each block is copied whole, and again after each tab, CR or NUL in
// it, shifted to where the rest of it goes. Reads up to 31 bytes past the piece; what lies past
// the piece is ignored.
bool walk_blocks(Walk& walk)
{
    constexpr std::ptrdiff_t block_size = 16;
    static_assert(read_past_piece >= 2 * block_size - 1);
    static_assert(phase_limit >= max_tab_width + block_size);
    const __m128i tabs = _mm_set1_epi8(tab);
    const __m128i carriage_returns = _mm_set1_epi8(carriage_return);
    const __m128i nuls = _mm_setzero_si128();
    for (; walk.p < walk.end; walk.p += block_size) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(walk.p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(walk.o), block);
        __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, tabs), _mm_cmpeq_epi8(block, carriage_returns)),
                                     _mm_cmpeq_epi8(block, nuls));
        auto specials = static_cast<unsigned>(_mm_movemask_epi8(found));
        std::ptrdiff_t left = walk.end - walk.p;
        unsigned size = left < block_size ? static_cast<unsigned>(left) : block_size;
        specials &= (1u << size) - 1;
        unsigned done = 0;  // bytes of the block walked
        while (specials != 0) {
            auto at = static_cast<unsigned>(__builtin_ctz(specials));
            specials &= specials - 1;
            walk.o += at - done;
            walk.phase = phase_after[walk.width][walk.phase + at - done];
            char c = walk.p[at];
            if (c == tab) {
                write_tab(walk);
            } else if (c == nul) {
                return false;
            }
            // A carriage return writes nothing and leaves the column as it is.
            done = at + 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(walk.o),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(walk.p + done)));
        }
        walk.o += size - done;
        walk.phase = phase_after[walk.width][walk.phase + size - done];
    }
    return true;
}
#else
bool walk_blocks(Walk& walk)
{
    for (; walk.p < walk.end; ++walk.p) {
        char c = *walk.p;
        if (c == tab) {
            write_tab(walk);
        } else if (c == nul) {
            return false;
        } else if (c != carriage_return) {
            *walk.o++ = c;
            walk.phase = phase_after[walk.width][walk.phase + 1];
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
    // Every byte written counts one column and nothing else does.
    const auto width = static_cast<std::uint32_t>(state.tab_width);
    // A line's first piece starts at column 0; the division is kept for the pieces after it.
    auto phase = state.column == 0 ? 0u : static_cast<std::uint32_t>(state.column % width);
    Walk walk{bytes.data(), bytes.data() + bytes.size(), out.data(), width, phase};
    if (!walk_blocks(walk))
        state.output_ended = true;
    auto written = static_cast<std::size_t>(walk.o - out.data());
    state.column += written;
    return written;
}

}  // namespace tabtype

// The tab expansion a block of bytes at a time, for any vector width. Included by the file of
// each width, which supplies the block operations:
//   Block::width                  bytes in a block (32 or 64), two vector registers
//   Block::part                   bytes in one register
//   Block::copy(to, from)         copies one part
//   Block::kinds(from)            masks of a block's bytes, a bit for each byte: its tabs or
//                                 LFs, its LFs, its CRs or NULs
// Each block is copied whole, and copied again after each of those bytes, shifted to where the
// rest of it goes. A tab, CR or LF is taken without a branch on which it is: a store of spaces
// or of CR LF, then an advance. Whatever a store leaves past the output position is written
// again before the position passes it. Internal linkage: each file compiles its own, for its instruction set.
#pragma once

#include "tabtype/expand.h"

#include <cstring>

namespace tabtype {
namespace {

// What a tab or a line end stores, picked by an offset rather than a branch: the spaces, then
// CR LF. One store of a size for the width covers any tab.
alignas(32) constexpr char stores[64] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    '\r', '\n'};
constexpr std::size_t line_end_store = 32;
static_assert(line_end_store >= max_tab_width);

// The output position, as an offset from the start of the output, and what the walk needs to
// know the tab stops: where column 0 of the line is (before the output's start while the line
// goes on from the last call), or for the default width the amount that puts a tab stop where
// the position is a multiple of the width.
struct Walk {
    const char* p;
    std::ptrdiff_t out;
    std::ptrdiff_t line_start;
    std::size_t shift;
};

// A block with no CR or NUL, for a width that is a power of two. Positions are counted here
// from a start that puts the line's tab stops at multiples of the width: the start lies shift
// bytes before the output, and the block's byte at i goes to at_zero + i from it. A tab then goes
// on to the next multiple of the width; a line end, after its CR LF, does the same, and the start
// is moved back by the padding, so that the next line begins at a multiple. Both take the same
// steps, and the chain from one to the next is two additions, an and and a subtraction. Returns
// at_zero for the block's end.
template <class Block, std::size_t width, class Mask>
inline std::size_t expand_tabs_and_line_feeds(char* o, const char* p, Mask specials, Mask line_feeds,
                                              std::size_t at_zero, std::size_t& shift)
{
    constexpr std::size_t stop = ~(width - 1);
    char* start = o - shift;  // moved back by each line end's padding
    while (specials != 0) {
        const auto at = static_cast<unsigned>(__builtin_ctzll(specials));
        specials &= specials - 1;
        const std::size_t line_feed = (line_feeds >> at) & 1;
        const std::size_t after = at + 1;
        const std::size_t from = at_zero + at;
        std::memcpy(start + from, stores + line_end_store * line_feed, 16);
        const std::size_t to = (from + width + line_feed) & stop;
        start -= (to - from - 2) & (0 - line_feed);
        at_zero = to - after;
        Block::copy(start + to, p + after);
        Block::copy(start + to + Block::part, p + after + Block::part);
    }
    shift = static_cast<std::size_t>(o - start);
    return at_zero;
}

// Expands the bytes from w.p to end; stops early after a NUL, and returns true then. A tab, CR
// or LF is taken without a branch on which it is, and the rest of the block is copied after it
// whole: a branch there would be foreseen wrongly about as often as not. fixed_width, when not
// 0, is the tab width known at compile time, a power of two.
template <class Block, std::size_t fixed_width>
inline bool expand_run(Walk& w, const char* end, char* o, std::size_t width)
{
    constexpr std::size_t block = Block::width;
    static_assert((fixed_width & (fixed_width - 1)) == 0);
    constexpr std::size_t stop_mask = fixed_width - 1;
    const char* p = w.p;
    std::ptrdiff_t out = w.out;
    std::ptrdiff_t line_start = w.line_start;
    std::size_t shift = w.shift;
    const bool wide = width > 16;
    bool nul = false;
    while (p < end) {
        const auto left = static_cast<std::size_t>(end - p);
        const std::size_t size = left < block ? left : block;
        Block::copy(o + out, p);
        Block::copy(o + out + Block::part, p + Block::part);
        const auto kinds = Block::kinds(p);
        auto specials = kinds.tabs_or_line_feeds | kinds.crs_or_nuls;
        using Mask = decltype(specials);
        if (size < block)
            specials &= (Mask{1} << size) - 1;
        if constexpr (fixed_width != 0) {
            auto others = kinds.crs_or_nuls;
            if (size < block)
                others &= (Mask{1} << size) - 1;
            if (others == 0) {
                const std::size_t end_of_block = expand_tabs_and_line_feeds<Block, fixed_width>(
                    o, p, specials, kinds.line_feeds, static_cast<std::size_t>(out) + shift, shift);
                out = static_cast<std::ptrdiff_t>(end_of_block + size - shift);
                shift &= stop_mask;
                p += size;
                continue;
            }
        }
        std::size_t done = 0;  // bytes of the block walked
        while (specials != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
            specials &= specials - 1;
            out += static_cast<std::ptrdiff_t>(at - done);
            done = at + 1;
            const char c = p[at];
            if (c == '\0') [[unlikely]] {
                nul = true;
                break;
            }
            const bool tab = c == '\t';
            const bool line_feed = c == '\n';
            char* const at_out = o + out;
            const char* const store = stores + line_end_store * line_feed;
            std::memcpy(at_out, store, 16);
            if (fixed_width == 0 && wide)
                std::memcpy(at_out + 16, store + 16, 16);
            std::ptrdiff_t after_tab;
            if constexpr (fixed_width != 0) {
                const auto u = static_cast<std::size_t>(out) + shift;
                after_tab = static_cast<std::ptrdiff_t>((u | stop_mask) + 1 - shift);
            } else {
                after_tab = out + static_cast<std::ptrdiff_t>(width - static_cast<std::size_t>(out - line_start) % width);
            }
            const std::ptrdiff_t after_other = out + 2 * static_cast<std::ptrdiff_t>(line_feed);
            // Selected by masks: the compiler would branch on a conditional here.
            const auto tab_mask = -static_cast<std::ptrdiff_t>(tab);
            const auto line_feed_mask = -static_cast<std::ptrdiff_t>(line_feed);
            out = after_other + ((after_tab - after_other) & tab_mask);
            if constexpr (fixed_width != 0)
                shift ^= (shift ^ ((0 - static_cast<std::size_t>(out)) & stop_mask)) & static_cast<std::size_t>(line_feed_mask);
            else
                line_start ^= (line_start ^ out) & line_feed_mask;
            Block::copy(o + out, p + done);
            Block::copy(o + out + Block::part, p + done + Block::part);
        }
        if (nul) {
            p += done;
            break;
        }
        out += static_cast<std::ptrdiff_t>(size - done);
        p += size;
    }
    w.p = p;
    w.out = out;
    w.line_start = line_start;
    w.shift = shift;
    return nul;
}

// fixed_width, when not 0, is the tab width known at compile time.
template <class Block, std::size_t fixed_width>
Expansion expand_blocks_of_width(LineState& state, std::span<const char> bytes, std::span<char> out,
                                 const volatile std::sig_atomic_t& stop_after_line)
{
    static_assert(Block::width == 2 * Block::part && read_past_text >= Block::width + Block::part &&
                  write_past_text >= Block::width);
    const std::size_t fits = (out.size() - write_past_text) / widest_byte;
    const char* const begin = bytes.data();
    const char* const end = begin + (bytes.size() < fits ? bytes.size() : fits);
    char* const o = out.data();
    const std::size_t width = fixed_width != 0 ? fixed_width : static_cast<std::size_t>(state.tab_width);
    Walk w{begin, 0, -static_cast<std::ptrdiff_t>(state.phase), state.phase};
    // Kept in a local: every byte stored through o could alias the state as far as the compiler
    // knows.
    bool output_ended = state.output_ended;
    while (w.p < end) {
        // The flag is read once for each line or stretch of text: a key that comes while one is
        // expanded is found after the next line end.
        const bool stopping = stop_after_line != 0;
        if (output_ended) {
            // The rest of the line is not shown; its end starts the next line.
            const void* lf = std::memchr(w.p, '\n', static_cast<std::size_t>(end - w.p));
            if (lf == nullptr) {
                w.p = end;
                break;
            }
            w.p = static_cast<const char*>(lf) + 1;
            output_ended = false;
            w.line_start = w.out;
            w.shift = (0 - static_cast<std::size_t>(w.out)) % width;
            if (stopping)
                break;
            continue;
        }
        const char* run_end = end;
        if (stopping) {
            const void* lf = std::memchr(w.p, '\n', static_cast<std::size_t>(end - w.p));
            if (lf != nullptr)
                run_end = static_cast<const char*>(lf) + 1;
        }
        output_ended = expand_run<Block, fixed_width>(w, run_end, o, width);
        if (stopping && !output_ended && w.p != end)
            break;
    }
    state.output_ended = output_ended;
    const std::size_t column = fixed_width != 0 ? static_cast<std::size_t>(w.out) + w.shift
                                                : static_cast<std::size_t>(w.out - w.line_start);
    state.phase = static_cast<std::uint32_t>(column % width);
    Expansion result;
    result.read = static_cast<std::size_t>(w.p - begin);
    result.written = static_cast<std::size_t>(w.out);
    result.line_ended = w.p != begin && w.p[-1] == '\n';
    return result;
}

// The default width has a walk of its own, with its tab stops worked out at compile time.
template <class Block>
Expansion expand_blocks(LineState& state, std::span<const char> bytes, std::span<char> out,
                        const volatile std::sig_atomic_t& stop_after_line)
{
    if (state.tab_width == default_tab_width)
        return expand_blocks_of_width<Block, default_tab_width>(state, bytes, out, stop_after_line);
    return expand_blocks_of_width<Block, 0>(state, bytes, out, stop_after_line);
}

}  // namespace
}  // namespace tabtype
